// One line of a robot position program: an optional label and one complete set
// of axis values for the arm. The same record is stored in program files.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace teska::robots {

// Value entries 0..8 are the grid's value columns 1..9; entry 9 is never shown
// or edited and keeps what was read.
inline constexpr std::size_t kLineValues = 10;
inline constexpr int kValueColumns = 9;

struct RobotLine {
  // A numeric label is a line number kept by renumbering; any other non-empty
  // text names a position; empty marks an intermediate point.
  std::string label;
  std::int16_t spare = 0;  // unused by the program, written back as read
  std::array<std::int16_t, kLineValues> values{};

  bool operator==(const RobotLine&) const = default;
};

}  // namespace teska::robots
