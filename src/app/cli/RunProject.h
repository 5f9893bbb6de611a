// Runs or checks the TESKA program of a project headless, offline, on
// simulated time, and tells how it went (readable or as one JSON document).
#pragma once

#include <iosfwd>
#include <string>

#include "app/cli/CliSupport.h"

namespace teska::cli {

// Exit codes as in CliSupport.h. out takes the result; with JSON every
// message the run shows goes to err, else to out as well.
int RunProjectFile(const std::string& path, const CommandOptions& options, std::ostream& out,
                   std::ostream& err);
int CheckProjectFile(const std::string& path, const CommandOptions& options, std::ostream& out,
                     std::ostream& err);

}  // namespace teska::cli
