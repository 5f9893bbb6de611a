// The lathe's program <-> picture link: what a graphical execution drew after
// each block, and the stock as it stood then, so that a window can show the
// part at any earlier block without running again (step back, the scrub
// slider, run to a row); and which drawn segment lies under a point of the
// side view.
//
// The stock is kept as the cells each step changed (before and after), so
// moving the picture between steps costs only what those steps cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "cnc/LatheSimulation.h"
#include "cnc/ScrubSteps.h"

namespace teska::cnc {

class LatheScrub : public ScrubSteps<LathePoint> {
 public:
  // Forgets every step; the stock at step 0 is the simulation's now.
  void Clear(const LatheSimulation& simulation);
  // Runs one tick of the simulation and records it when it executed a block
  // (a block that failed part way is recorded too: the picture shows where it
  // stopped). The rapid that takes the old tool to its change position counts
  // as the step of the block that asked for the new tool. Returns what the
  // tick returned.
  bool Tick(LatheSimulation& simulation);
  // The stock at step k (k past the end counts as the end).
  std::vector<std::int16_t> ProfileAt(std::size_t step) const;
  // Moves a stock shown at step `from` to step `to`.
  void MoveProfile(std::vector<std::int16_t>& profile, std::size_t from, std::size_t to) const;

 private:
  struct Change {
    std::uint32_t Cell = 0;
    std::int16_t Before = 0;
    std::int16_t After = 0;
  };
  struct Stock {
    std::size_t ChangesEnd = 0;  // the step's changes end here in m_changes
    std::size_t Size = 0;        // cells of the stock after the step
  };
  void RecordStock(const std::vector<std::int16_t>& now);

  std::vector<std::int16_t> m_first;  // the stock at step 0
  std::vector<std::int16_t> m_last;   // the stock at the last step
  std::vector<Change> m_changes;
  std::vector<Stock> m_stock;  // one per step
};

// The points (X, Z in counts) segment i of a run is drawn through: the ends
// of a rapid, line, thread or bore, points along an arc, and a profile run's
// pass along its pass table (the finishing pass along the outline), one point
// per grid cell.
std::vector<LathePoint> LatheSegmentPath(const LatheSimulation& simulation, std::size_t index);
// The segment of the first `count` nearest to (x, z), in counts, when its path
// lies within `tolerance` of it; x is the distance from the axis (the picture
// is symmetric, so either side of the axis hits). The latest drawn wins a tie.
std::optional<std::size_t> NearestLatheSegment(const LatheSimulation& simulation, std::size_t count, double x,
                                               double z, double tolerance);
// The same over segments without a run: a pass is taken as a line.
std::optional<std::size_t> NearestLatheSegment(std::span<const LatheSegment> segments, std::size_t count,
                                               double x, double z, double tolerance);

}  // namespace teska::cnc
