// Number semantics of the system, in one place: rounding, integer conversion,
// text to number and the display formats. Nothing else rounds or converts.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace teska::core {

// Nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
double RoundHalfEven(double v);
// Floor (Int) and truncation toward zero (Fix).
double IntPart(double v);
double FixPart(double v);
// Remainder with the sign of the dividend (-7 mod 3 = -1).
std::int32_t ModSigned(std::int32_t a, std::int32_t b);

// Rounds half-to-even and checks the 16-bit range; nullopt on overflow or NaN.
std::optional<std::int16_t> ToInt16(double v);
std::optional<std::int32_t> ToInt32(double v);

// Reads a number the way the system's Val does: leading blanks skipped, an
// optional sign, digits with "." as the decimal point whatever the locale, an
// optional exponent; reading stops at the first character that does not fit.
// "12abc" -> 12, "abc" -> 0, "" -> 0.
double Val(std::string_view text);
// True when the whole text (blanks around it allowed) is a number.
bool IsNumeric(std::string_view text);
// Integer reading of a settings value: the leading digits after an optional sign
// ("9.75" -> 9, "abc" -> 0, "-1" -> -1).
std::int32_t LeadingInt(std::string_view text);

// v as printf would write it in the "C" locale whatever the process's locale
// (which a desktop toolkit sets from the user's): "." is the decimal point.
// fixed with precision p is "%.pf", general "%.pg".
std::string FormatC(double v, std::chars_format format, int precision);

// Str(n): the shortest text of the number with a leading blank for values that
// are not negative (" 5", "-5", " 2.5").
std::string Str(double v);
// Format(v, pattern) for numeric patterns of '#', '0' and one '.':
// "##0.00", "#0.000", "0.0", "00", "0". Halves round away from zero.
std::string FormatNumber(double v, std::string_view pattern);
// Hexadecimal digits in upper case, no prefix (Hex(255) = "FF").
std::string Hex(std::uint32_t v);

}  // namespace teska::core
