// The differences between two projects, or two device files of one kind:
// the cell definition's devices and wiring, each TESKA subroutine line by line,
// each robot program's positions (by name, or by line for unnamed ones) and
// each CNC program block by block, as their words are written.
#pragma once

#include <string>
#include <vector>

namespace teska::core {
class Workcell;
}

namespace teska::session {

struct Difference {
  std::string Section;  // "devices", "wiring", "subroutine Main", "robot CORVIN", "cnc QUARN MILL"
  std::string Kind;     // "added", "removed", "changed"
  std::string Where;    // "line 3", "position HOME", "block 12", "device 2", …
  std::string A;        // as it is in the first (empty when added)
  std::string B;        // as it is in the second (empty when removed)
  bool operator==(const Difference&) const = default;
};

// What changed from a to b, section by section in the order of the cell.
std::vector<Difference> Differences(const core::Workcell& a, const core::Workcell& b);

// Line differences of two texts: runs of removed and added lines that meet
// are paired into changes. Where is "<unit> <n>", n counting the second's lines
// (the first's for a removal), from 1.
std::vector<Difference> LineDifferences(const std::string& section, const std::string& unit,
                                        const std::vector<std::string>& a, const std::vector<std::string>& b);

}  // namespace teska::session
