// A small JSON document model for the command line's machine-readable output:
// built as a tree, written as UTF-8 text (RFC 8259). Objects keep their keys in
// the order they were added. An object holding only scalars, and an array
// holding only scalars and such arrays, is written on one line; others one
// member per line.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace teska::cli {

class Json {
 public:
  enum class Type : std::uint8_t { Null, Bool, Number, String, Array, Object };

  Json() = default;  // null
  static Json Bool(bool value);
  static Json Number(long long value);
  // Written with the given number of decimals ("7.2").
  static Json Number(double value, int decimals);
  // The shortest text that reads back as the same float; null when the value
  // is not finite (JSON has no form for it).
  static Json Float(float value);
  static Json String(std::string_view text);
  static Json Array();
  static Json Object();
  // A string, or null when text is empty.
  static Json StringOrNull(std::string_view text);

  Type Kind() const { return m_type; }
  // Appends to an array.
  Json& Add(Json value);
  // Appends a member to an object.
  Json& Set(std::string_view key, Json value);

  // The document, ending in a newline.
  void Write(std::ostream& out) const;
  std::string ToString() const;

 private:
  void WriteAt(std::ostream& out, int indent) const;
  bool Flat() const;

  Type m_type = Type::Null;
  std::string m_scalar;  // the written form of a number or boolean, the text of a string
  std::vector<std::pair<std::string, Json>> m_items;  // keys empty in arrays
};

// text as a JSON string literal, quotes included: quote, backslash and control
// characters escaped; a byte that is not part of valid UTF-8 becomes U+FFFD.
std::string JsonQuote(std::string_view text);

}  // namespace teska::cli
