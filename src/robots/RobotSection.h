// The robot program section of project and robot program files: a 32-bit line
// count, then one record per line (label with an unsigned 16-bit length, the
// spare word and ten values). The layout is the same for every robot kind.
#pragma once

#include <span>
#include <vector>

#include "core/BinaryIo.h"
#include "robots/RobotLine.h"

namespace teska::robots {

// Bytes of a line record without its label.
inline constexpr std::size_t kLineRecordBytes = 24;

void WriteRobotSection(core::BinaryWriter& out, std::span<const RobotLine> lines);

// Reads a whole section. A program has at least one line: a count below 1, a
// count the remaining bytes cannot hold or a short record throws
// core::FileFormatError.
std::vector<RobotLine> ReadRobotSection(core::BinaryReader& in);

}  // namespace teska::robots
