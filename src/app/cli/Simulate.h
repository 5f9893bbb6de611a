// teska-cli simulate: a mill program's graphical execution run headless, with
// every check the drawing makes, and what it reached.
#pragma once

#include <iosfwd>
#include <string>

#include "app/cli/CliSupport.h"

namespace teska::cli {

// simulate PROGRAM.ncm [--json]: runs the program to its end (M02 or the last
// row) or to the first error. Positions in millimetres, machine position with
// the datum shift. Exit 0 ended, 1 failed, 3 not a mill program.
int SimulateCncFile(const std::string& path, const CommandOptions& options, std::ostream& out,
                    std::ostream& err);

}  // namespace teska::cli
