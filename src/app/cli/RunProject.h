// Runs the TESKA program of a project headless, offline, on simulated time,
// and prints how it ended with its status rows.
#pragma once

#include <iosfwd>
#include <string>

namespace teska::cli {

int RunProjectFile(const std::string& path, std::ostream& out);

}  // namespace teska::cli
