// Files store 8-bit text in Windows-1252; memory holds UTF-8. Conversion happens
// only at the file boundary.
#pragma once

#include <string>
#include <string_view>

namespace teska::core {

// Every byte maps to a character; the five bytes the code page leaves undefined
// map to the C1 control of the same value, so any text round-trips.
std::string Cp1252ToUtf8(std::string_view bytes);

// Characters outside the code page become '?'. Invalid UTF-8 bytes are taken as
// Windows-1252 bytes themselves, so a file read and written back is unchanged.
std::string Utf8ToCp1252(std::string_view text);

}  // namespace teska::core
