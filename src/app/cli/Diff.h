// diff A B: what differs between two projects or two device files of one kind.
#pragma once

#include <ostream>
#include <string>

#include "app/cli/CliSupport.h"

namespace teska::cli {

// Exit 0 when they are the same, 1 when they differ, 3 when a file cannot be
// read or is not valid, or the two are not of one kind.
int DiffFiles(const std::string& a, const std::string& b, const CommandOptions& options, std::ostream& out,
              std::ostream& err);

}  // namespace teska::cli
