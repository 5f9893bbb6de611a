// Small text helpers shared by the readers of settings, files and commands.
#pragma once

#include <string_view>

namespace teska::core {

// The text without the white space around it.
std::string_view Trim(std::string_view text);
// The text without the blanks around it, or after it. Only the blank counts:
// tabs and line breaks are part of the text (a carriage return that opens a
// spreadsheet's answer means the cell is empty).
std::string_view TrimBlanks(std::string_view text);
std::string_view TrimTrailingBlanks(std::string_view text);
// Equal without regard to case (ASCII letters), as keys, sections, command
// words and file names are compared.
bool SameText(std::string_view a, std::string_view b);

}  // namespace teska::core
