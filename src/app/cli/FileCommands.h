// The file commands of teska-cli: the contents of a project or device file as
// one JSON document, and a file written back in the current format.
#pragma once

#include <iosfwd>
#include <string>

#include "app/cli/CliSupport.h"

namespace teska::cli {

// info --json: what the file holds; the messages of the load go to err.
int DescribeFileJson(const std::string& path, std::ostream& out, std::ostream& err);
// save: reads a project, cell definition or device file as it stands (the
// program of a CNC machine from the project, not from its own file; colours as
// stored) and writes it to target in the current format.
int SaveFileAs(const std::string& path, const std::string& target, std::ostream& err);

}  // namespace teska::cli
