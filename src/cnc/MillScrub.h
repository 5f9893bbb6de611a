// What a graphical execution has drawn after each block it executed, so that a
// window can show the picture at any earlier block without running again
// (step back, the scrub slider), and which drawn segment lies under a point of
// the picture.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "cnc/MillSimulation.h"
#include "cnc/ScrubSteps.h"

namespace teska::cnc {

class MillScrub : public ScrubSteps<MillPoint> {
 public:
  // Runs one tick of the simulation and records it when it executed a block.
  // Returns what the tick returned.
  bool Tick(MillSimulation& simulation);
};

// The segment of the first `count` nearest to (x, y), all in counts, when it
// lies within `tolerance` of the segment's edge (half the tool width counts as
// on it). The latest drawn wins a tie, as it is drawn on top.
std::optional<std::size_t> NearestSegment(std::span<const MillSegment> segments,
                                          std::span<const MillPoint> points, std::size_t count, double x,
                                          double y, double tolerance);

}  // namespace teska::cnc
