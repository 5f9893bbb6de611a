// teska-cli compile: a CNC program compiled to the byte stream the machine is
// sent, written to a file of its own; the program file is left as it is.
#pragma once

#include <array>
#include <iosfwd>
#include <string>
#include <string_view>

#include "app/cli/CliSupport.h"

namespace teska::cli {

// compile PROGRAM.ncm|.ncl [--draw] [--lathe-calib ...] -o OUT [--json]:
// writes the compiled program from its first byte (192) to its end byte
// (255). A lathe program is compiled for the tool offsets given, else those
// teska.ini holds for its first lathe, else the set-up's defaults. Exit 0
// compiled, 1 the compile failed (its message), 3 the program cannot be read
// or OUT cannot be written.
int CompileCncFile(const std::string& path, const CommandOptions& options, std::ostream& out,
                   std::ostream& err);

// The eight tool offsets of --lathe-calib (T1X,T2X,T3X,T4X,T1Z,T2Z,T3Z,T4Z),
// or false when the text is not eight whole numbers of 16 bits.
bool ParseLatheCalibration(std::string_view text, std::array<int, 8>& offsets);

}  // namespace teska::cli
