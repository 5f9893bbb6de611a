/*
 * Records what a graphical run has drawn after each block, and finds the drawn segment under a
 * point of the picture. MillScrub::Tick advances a MillSimulation by one tick and passes the
 * executed block, the segment count so far and the current position to Record. NearestSegment
 * measures the point's distance to each of the first segments by its kind and keeps the closest
 * one that lies within the tolerance.
 */
#include "cnc/MillScrub.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace teska::cnc {

namespace {

// The angle swept from `from` to `to` going the arc's way (angles grow
// clockwise on the screen, y growing downwards), in 0..2pi.
double Sweep(double from, double to, bool clockwise) {
  constexpr double kTwoPi = 2 * std::numbers::pi;
  // fmod keeps the sign of its first argument, so a negative remainder is lifted by 2pi: clockwise
  // from 3 to 1 gives -2, and then about 4.28.
  double d = std::fmod(clockwise ? to - from : from - to, kTwoPi);
  if (d < 0) d += kTwoPi;
  return d;
}

double DistanceToArc(double x, double y, const MillSegment& s) {
  const double radius = std::hypot(s.Start.X - s.CentreX, s.Start.Y - s.CentreY);
  const double a0 = std::atan2(s.Start.Y - s.CentreY, s.Start.X - s.CentreX);
  const double a1 = std::atan2(s.End.Y - s.CentreY, s.End.X - s.CentreX);
  const double a = std::atan2(y - s.CentreY, x - s.CentreX);
  // A point whose angle lies within the arc's sweep is measured radially, as its distance from the
  // circle.
  if (Sweep(a0, a, s.Clockwise) <= Sweep(a0, a1, s.Clockwise))
    return std::abs(std::hypot(x - s.CentreX, y - s.CentreY) - radius);
  // Off the arc's sweep: its nearer end.
  return std::min(std::hypot(x - s.Start.X, y - s.Start.Y), std::hypot(x - s.End.X, y - s.End.Y));
}

double DistanceTo(double x, double y, const MillSegment& s, std::span<const MillPoint> points) {
  switch (s.Kind) {
    case MillSegmentKind::Line: return DistanceToLine(x, y, s.Start.X, s.Start.Y, s.End.X, s.End.Y);
    case MillSegmentKind::Arc: return DistanceToArc(x, y, s);
    case MillSegmentKind::Dot: return std::hypot(x - s.End.X, y - s.End.Y);
    case MillSegmentKind::ZigZag: {
      double best = HUGE_VAL;
      // Clamping to the point list means a zig-zag whose corners were not kept, or that has fewer
      // than two, keeps HUGE_VAL and is never picked.
      const std::size_t end = std::min(points.size(), s.FirstPoint + s.PointCount);
      for (std::size_t i = s.FirstPoint; i + 1 < end; ++i) {
        best =
            std::min(best, DistanceToLine(x, y, points[i].X, points[i].Y, points[i + 1].X, points[i + 1].Y));
      }
      return best;
    }
  }
  // Reached only with a kind value outside the four cases.
  return HUGE_VAL;
}

}  // namespace

bool MillScrub::Tick(MillSimulation& simulation) {
  if (simulation.Stopped()) return false;
  const bool more = simulation.Tick();
  // A failed block drew nothing to go back to.
  if (!simulation.Failed() && simulation.LastBlock() >= 1)
    Record(simulation.LastBlock(), simulation.Segments().size(), simulation.Final());
  return more;
}

std::optional<std::size_t> NearestSegment(std::span<const MillSegment> segments,
                                          std::span<const MillPoint> points, std::size_t count, double x,
                                          double y, double tolerance) {
  std::optional<std::size_t> best;
  double bestDistance = HUGE_VAL;
  count = std::min(count, segments.size());
  for (std::size_t i = 0; i < count; ++i) {
    const MillSegment& s = segments[i];
    // Taking off half the tool width makes a point inside the cut negative. For example, a point
    // 40 counts from a line cut with a 133-count tool gives 40 - 66.5 = -26.5.
    const double d = DistanceTo(x, y, s, points) - s.ToolDiameter / 2.0;
    // Because the test uses <= against the best so far, a later segment at the same distance
    // replaces an earlier one.
    if (d <= tolerance && d <= bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

}  // namespace teska::cnc
