// teska-cli simulate: a mill or lathe program's graphical execution run
// headless, with every check the drawing makes, and what it reached.
#pragma once

#include <iosfwd>
#include <string>

#include "app/cli/CliSupport.h"

namespace teska::cli {

// simulate PROGRAM.ncm|.ncl [--json]: runs the program to its end (M02 or the
// last row) or to the first error. Positions in millimetres, with the datum
// shift; a lathe's as [X, 0, Z] on the default tool homes. Exit 0 ended,
// 1 failed, 3 not a CNC program.
int SimulateCncFile(const std::string& path, const CommandOptions& options, std::ostream& out,
                    std::ostream& err);

}  // namespace teska::cli
