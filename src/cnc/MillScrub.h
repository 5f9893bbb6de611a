// What a graphical execution has drawn after each block it executed, so that a
// window can show the picture at any earlier block without running again
// (step back, the scrub slider), and which drawn segment lies under a point of
// the picture.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "cnc/MillSimulation.h"

namespace teska::cnc {

class MillScrub {
 public:
  struct Step {
    int Block = 0;             // the block the step executed
    std::size_t Segments = 0;  // segments drawn once it was done
    MillPoint Position;        // the machine position after it
  };

  void Clear() { m_steps.clear(); }
  // Runs one tick of the simulation and records it when it executed a block.
  // Returns what the tick returned.
  bool Tick(MillSimulation& simulation);
  // Records the step just executed: its block and what the run holds now.
  void Record(int block, std::size_t segmentCount, const MillPoint& position);
  // Steps executed so far; step 0 is the prepared run with nothing drawn.
  std::size_t Steps() const { return m_steps.size(); }
  // Segments drawn up to step k (0: none); k past the end counts as the end.
  std::size_t SegmentsAt(std::size_t step) const;
  // The block of step k (from 1), 0 for step 0.
  int BlockAt(std::size_t step) const;
  MillPoint PositionAt(std::size_t step) const;
  // The first step after `after` that executed the block, if any.
  std::optional<std::size_t> NextStepOfBlock(int block, std::size_t after) const;

 private:
  std::vector<Step> m_steps;
};

// The segment of the first `count` nearest to (x, y), all in counts, when it
// lies within `tolerance` of the segment's edge (half the tool width counts as
// on it). The latest drawn wins a tie, as it is drawn on top.
std::optional<std::size_t> NearestSegment(std::span<const MillSegment> segments,
                                          std::span<const MillPoint> points, std::size_t count, double x,
                                          double y, double tolerance);

}  // namespace teska::cnc
