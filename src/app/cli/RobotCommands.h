// teska-cli robot FILE --xyz: the lines of a robot position program with the
// Cartesian pose of each.
#pragma once

#include <iosfwd>
#include <string>

#include "app/cli/CliSupport.h"

namespace teska::cli {

// Lists every line of the position program in `path` (.cor, .osp, .oss, .ke3,
// .ke4) with its pose, computed with the calibration of the teska.ini section
// of the file's device (else the model's defaults), and whether the inverse
// solution finds the line's joints again. A file that is not a robot program,
// or not a valid one, is refused (kExitBadFile).
int ListRobotPoses(const std::string& path, const CommandOptions& options, std::ostream& out,
                   std::ostream& err);

}  // namespace teska::cli
