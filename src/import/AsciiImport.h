// The ASCII import: a CNC program in the letter-address form the export
// writes ("N" blocks of words such as "G01", "X10.00", ";" comments) read into
// the move list. Each "N" block becomes one move; G70 and G71 switch the
// program unit from their block on.
#pragma once

#include <string>
#include <string_view>

#include "import/ImportPipeline.h"

namespace teska::imports {

// The importer's name, the title of its progress window.
inline constexpr std::string_view kAsciiTitle = "ASCII File Import";

// Reads text into target, whose move being built is the program's first (the
// G71 "Metric" or G70 "Imperial" move), and ends with the move started at the
// end of the text being built; the caller finishes. False, with the message,
// when a line cannot be read: a number that is not one or that no block can
// hold, or bytes that are no text. machine: what "T" means (a mill's tool
// size, a lathe's tool number).
bool ReadAscii(std::string_view text, ImportTarget& target, Machine machine, std::string& message);

}  // namespace teska::imports
