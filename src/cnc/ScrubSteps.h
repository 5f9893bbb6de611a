// The step list behind a graphical execution's program <-> picture link: for
// each block a run executed, the block, how many segments were drawn once it
// was done and where the tool stood. A window shows the picture at any earlier
// step from it (step back, the scrub slider, run to a row) and finds the block
// that drew a segment. The mill and the lathe keep their own point types.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

namespace teska::cnc {

template <typename Point>
class ScrubSteps {
 public:
  struct Step {
    int Block = 0;             // the block the step executed
    std::size_t Segments = 0;  // segments drawn once it was done
    Point Position;            // the tool position after it
  };

  void Clear() { m_steps.clear(); }
  // Records the step just executed: its block and what the run holds now.
  void Record(int block, std::size_t segmentCount, const Point& position) {
    m_steps.push_back({block, segmentCount, position});
  }
  // Steps executed so far; step 0 is the prepared run with nothing drawn.
  std::size_t Steps() const { return m_steps.size(); }
  // Segments drawn up to step k (0: none); k past the end counts as the end.
  std::size_t SegmentsAt(std::size_t step) const {
    return step == 0 || m_steps.empty() ? 0 : At(step).Segments;
  }
  // The block of step k (from 1), 0 for step 0.
  int BlockAt(std::size_t step) const { return step == 0 || m_steps.empty() ? 0 : At(step).Block; }
  Point PositionAt(std::size_t step) const {
    return step == 0 || m_steps.empty() ? Point{} : At(step).Position;
  }
  // The first step after `after` that executed the block, if any.
  std::optional<std::size_t> NextStepOfBlock(int block, std::size_t after) const {
    for (std::size_t k = after + 1; k <= m_steps.size(); ++k) {
      if (m_steps[k - 1].Block == block) return k;
    }
    return std::nullopt;
  }
  // The step that drew segment i (from 0), if a recorded step drew it.
  std::optional<std::size_t> StepOfSegment(std::size_t segment) const {
    const auto it = std::upper_bound(m_steps.begin(), m_steps.end(), segment,
                                     [](std::size_t s, const Step& step) { return s < step.Segments; });
    if (it == m_steps.end()) return std::nullopt;
    return static_cast<std::size_t>(it - m_steps.begin()) + 1;
  }

 private:
  const Step& At(std::size_t step) const { return m_steps[std::min(step, m_steps.size()) - 1]; }

  std::vector<Step> m_steps;
};

// The distance from (x, y) to the straight segment from a to b.
inline double DistanceToLine(double x, double y, double ax, double ay, double bx, double by) {
  const double dx = bx - ax;
  const double dy = by - ay;
  const double length2 = dx * dx + dy * dy;
  double t = length2 > 0 ? ((x - ax) * dx + (y - ay) * dy) / length2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

}  // namespace teska::cnc
