/*
 * Builds and writes the command line's JSON output. Each factory sets a node's type and, for a
 * scalar, the exact text to write, so writing never formats a number again. Add and Set append to
 * the node's one list of items. WriteAt recurses through that list and asks Flat whether a
 * container fits on one line. JsonQuote writes every string and key and checks the UTF-8 with
 * Utf8Length, so the output stays valid UTF-8.
 */
#include "app/cli/Json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <sstream>

#include "core/Numbers.h"

namespace teska::cli {

Json Json::Bool(bool value) {
  Json j;
  j.m_type = Type::Bool;
  j.m_scalar = value ? "true" : "false";
  return j;
}

Json Json::Number(long long value) {
  Json j;
  j.m_type = Type::Number;
  j.m_scalar = std::to_string(value);
  return j;
}

Json Json::Number(double value, int decimals) {
  Json j;
  j.m_type = Type::Number;
  j.m_scalar = core::FormatC(value, std::chars_format::fixed, decimals);
  return j;
}

Json Json::Float(float value) {
  // NaN and the infinities return the default Json, which writes null.
  if (!std::isfinite(value)) return {};
  char buffer[64];
  // to_chars without a format gives the shortest text that reads back as the same float. 64 bytes
  // is more than any float needs, so result.ptr marks the end.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  Json j;
  j.m_type = Type::Number;
  j.m_scalar.assign(buffer, result.ptr);
  return j;
}

Json Json::String(std::string_view text) {
  Json j;
  j.m_type = Type::String;
  j.m_scalar = text;
  return j;
}

Json Json::Array() {
  Json j;
  j.m_type = Type::Array;
  return j;
}

Json Json::Object() {
  Json j;
  j.m_type = Type::Object;
  return j;
}

Json Json::StringOrNull(std::string_view text) { return text.empty() ? Json() : String(text); }

Json& Json::Add(Json value) {
  // Array items carry an empty key; WriteAt writes keys only for objects.
  m_items.emplace_back(std::string(), std::move(value));
  return *this;
}

// Set appends even when the key is already present, so setting one key twice writes it twice.
Json& Json::Set(std::string_view key, Json value) {
  m_items.emplace_back(std::string(key), std::move(value));
  return *this;
}

// An object is flat only when it has no object or array members. An array is flat when it holds no
// objects and every array inside it is flat. So [[1,2],[3]] goes on one line and {"a":[1]} does
// not.
bool Json::Flat() const {
  for (const auto& item : m_items) {
    if (item.second.m_type == Type::Object) return false;
    if (item.second.m_type == Type::Array && (m_type == Type::Object || !item.second.Flat())) return false;
  }
  return true;
}

void Json::WriteAt(std::ostream& out, int indent) const {
  switch (m_type) {
    case Type::Null: out << "null"; return;
    case Type::Bool:
    case Type::Number: out << m_scalar; return;
    case Type::String: out << JsonQuote(m_scalar); return;
    case Type::Array:
    case Type::Object: break;
  }
  const bool object = m_type == Type::Object;
  out << (object ? '{' : '[');
  // Empty containers skip this block and are written as {} or [] with no line break.
  if (!m_items.empty()) {
    const bool flat = Flat();
    const std::string inner(static_cast<std::size_t>(indent + 2), ' ');
    for (std::size_t i = 0; i < m_items.size(); ++i) {
      // The one-line form separates items with ", ". The other form puts each item on its own
      // line, indented two spaces past the container, and puts the closing bracket back at the
      // container's indent.
      if (i > 0) out << (flat ? ", " : ",");
      if (!flat) out << '\n' << inner;
      if (object) out << JsonQuote(m_items[i].first) << ": ";
      m_items[i].second.WriteAt(out, indent + 2);
    }
    if (!flat) out << '\n' << std::string(static_cast<std::size_t>(indent), ' ');
  }
  out << (object ? '}' : ']');
}

void Json::Write(std::ostream& out) const {
  WriteAt(out, 0);
  out << '\n';
}

std::string Json::ToString() const {
  std::ostringstream out;
  Write(out);
  return out.str();
}

namespace {

// The length of the valid UTF-8 sequence starting at text[i], or 0.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
  // Lead bytes C2 to DF start two-byte sequences, E0 to EF three-byte and F0 to F4 four-byte; 80
  // to C1 and F5 to FF start none. Only the range of the second byte changes with the lead. For
  // example, C3 A9 gives 2, but ED A0 80 gives 0 because A0 is above 9F.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut short by the end of the text counts as invalid.
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::string JsonQuote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
          out += buffer;
        } else if (const std::size_t length = Utf8Length(text, i); length > 0) {
          out.append(text.substr(i, length));
          i += length;
          // continue skips the ++i below, because i has already moved past the whole sequence.
          continue;
        } else {
          out += "\xEF\xBF\xBD";
        }
    }
    ++i;
  }
  out += '"';
  return out;
}

}  // namespace teska::cli
