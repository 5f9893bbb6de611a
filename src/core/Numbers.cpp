/*
 * Implements the number rules declared in Numbers.h. Rounding and the integer conversions build on
 * RoundHalfEven. Val and IsNumeric share one scanner, SkipBlanks followed by NumberPrefix. Every
 * display format goes through FormatC, so std::to_chars keeps '.' as the decimal point whatever
 * the locale, and Str and FormatNumber then adjust the sign, padding and leading zero of its text.
 */
#include "core/Numbers.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace teska::core {

// nearbyint follows the current floating-point rounding mode, so code that switches the mode
// changes this result too (under FE_UPWARD, 2.5 would give 3).
double RoundHalfEven(double v) { return std::nearbyint(v); }  // default FE_TONEAREST

double IntPart(double v) { return std::floor(v); }
double FixPart(double v) { return std::trunc(v); }

// A zero divisor gives 0 instead of a division fault; C++ % already truncates toward zero, so -7 %
// 3 is -1.
std::int32_t ModSigned(std::int32_t a, std::int32_t b) { return b == 0 ? 0 : a % b; }

std::optional<std::int16_t> ToInt16(double v) {
  if (std::isnan(v)) return std::nullopt;
  const double r = RoundHalfEven(v);
  // The range is checked after rounding: 32767.4 rounds to 32767 and passes, while 32767.5 rounds
  // to the even 32768 and fails. Infinities fail here too.
  if (r < -32768.0 || r > 32767.0) return std::nullopt;
  return static_cast<std::int16_t>(r);
}

std::optional<std::int32_t> ToInt32(double v) {
  if (std::isnan(v)) return std::nullopt;
  const double r = RoundHalfEven(v);
  if (r < -2147483648.0 || r > 2147483647.0) return std::nullopt;
  return static_cast<std::int32_t>(r);
}

namespace {

// Length of the numeric prefix starting at pos (after blanks), 0 when none.
std::size_t NumberPrefix(std::string_view t, std::size_t pos) {
  // A sign with no digits after it, or a lone '.', counts as no number, so "-." and "+" give a
  // length of 0.
  std::size_t i = pos;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
  }
  if (digits == 0) return 0;
  // The exponent is taken only when it has at least one digit, so "12e" and "12e+" stop before the
  // 'e' and read as 12.
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
    std::size_t expDigits = 0;
    while (j < t.size() && std::isdigit(static_cast<unsigned char>(t[j]))) ++j, ++expDigits;
    if (expDigits > 0) i = j;
  }
  return i - pos;
}

std::size_t SkipBlanks(std::string_view t, std::size_t i = 0) {
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
  return i;
}

}  // namespace

double Val(std::string_view text) {
  const std::size_t start = SkipBlanks(text);
  const std::size_t len = NumberPrefix(text, start);
  if (len == 0) return 0.0;
  std::string_view num = text.substr(start, len);
  // std::from_chars accepts a leading '-' but not a leading '+', so the '+' is stripped first.
  if (num.front() == '+') num.remove_prefix(1);
  double v = 0.0;
  const auto res = std::from_chars(num.data(), num.data() + num.size(), v);
  // On this error from_chars leaves v unchanged, so the sign is taken from the text instead:
  // "1e400" gives +infinity and "-1e400" gives -infinity.
  if (res.ec == std::errc::result_out_of_range) {
    return num.front() == '-' ? -std::numeric_limits<double>::infinity()
                              : std::numeric_limits<double>::infinity();
  }
  return v;
}

bool IsNumeric(std::string_view text) {
  const std::size_t start = SkipBlanks(text);
  const std::size_t len = NumberPrefix(text, start);
  if (len == 0) return false;
  // Only blanks may follow the number: " 12 " is numeric, "12abc" is not.
  return SkipBlanks(text, start + len) == text.size();
}

std::int32_t LeadingInt(std::string_view text) {
  std::size_t i = SkipBlanks(text);
  bool neg = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) neg = text[i++] == '-';
  std::int64_t v = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    v = v * 10 + (text[i++] - '0');
    // Clamping after each digit keeps v small enough that v * 10 can never overflow int64, so a
    // long run of digits reads as 2147483647, or -2147483647 with a minus.
    if (v > 2147483647) v = 2147483647;
  }
  return static_cast<std::int32_t>(neg ? -v : v);
}

std::string FormatC(double v, std::chars_format format, int precision) {
  char buf[400];
  const auto result = std::to_chars(buf, buf + sizeof buf, v, format, precision);
  // If to_chars fails, for example because the buffer is too small, the result is an empty string.
  return std::string(buf, result.ec == std::errc() ? result.ptr : buf);
}

std::string Str(double v) {
  std::string s;
  // Whole numbers below 1e15 print without an exponent (1e14 gives " 100000000000000"). Other
  // values use 7 significant digits, so 1e15 gives " 1e+15" and 1/3 gives " 0.3333333".
  if (v == std::floor(v) && std::fabs(v) < 1e15) {
    s = FormatC(v, std::chars_format::fixed, 0);
  } else {
    s = FormatC(v, std::chars_format::general, 7);
  }
  // -0.0 equals its own floor and would otherwise print as "-0".
  if (s == "-0") s = "0";
  if (s.front() != '-') s.insert(s.begin(), ' ');
  return s;
}

std::string FormatNumber(double v, std::string_view pattern) {
  const std::size_t dot = pattern.find('.');
  const std::string_view intPart = pattern.substr(0, dot);
  int decimals = 0;
  if (dot != std::string_view::npos) {
    for (char c : pattern.substr(dot + 1))
      if (c == '0' || c == '#') ++decimals;
  }
  std::size_t minIntDigits = 0;
  for (char c : intPart)
    if (c == '0') ++minIntDigits;
  // Round half away from zero at the wanted decimals.
  const double scale = std::pow(10.0, decimals);
  double scaled = std::fabs(v) * scale;
  // Adding 0.5 to the magnitude and taking the floor rounds halves away from zero: with pattern
  // "0", 2.5 gives "3" and -2.5 gives "-3".
  scaled = std::floor(scaled + 0.5);
  // A value that prints as zero loses its sign, as the original does.
  const bool negative = v < 0 && scaled != 0.0;
  const std::string s = FormatC(scaled / scale, std::chars_format::fixed, decimals);
  std::string whole = s.substr(0, s.find('.'));
  std::string frac = decimals > 0 ? s.substr(s.find('.')) : std::string();
  // With no '0' before the point, a zero whole part is dropped: 0.5 with "#.00" gives ".50", and
  // with "0.00" gives "0.50".
  if (whole == "0" && minIntDigits == 0) whole.clear();
  while (whole.size() < minIntDigits) whole.insert(whole.begin(), '0');
  return (negative ? "-" : "") + whole + frac;
}

std::string Hex(std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", v);
  return buf;
}

}  // namespace teska::core
