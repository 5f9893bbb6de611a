/*
 * Records a lathe simulation step by step so that a view can move back and forth through it, and
 * finds which cut segment lies nearest a point. Tick advances the simulation one step and logs the
 * step's block, its segment count and the changes to the stock profile. The profile is kept as an
 * undo log of per-cell before and after values, and each step marks where its changes end and how
 * long the profile was. ProfileAt and MoveProfile replay or reverse that log from the profile
 * taken at Clear. Arcs and roughing passes are turned into point lists that the nearest search
 * measures against.
 */
#include "cnc/LatheScrub.h"

#include <algorithm>
#include <cmath>

namespace teska::cnc {

namespace {

// Points along an arc when it is measured as a line of short pieces.
constexpr int kArcPieces = 32;

// The points of an arc as the simulation cuts it: X as a function of Z on the
// side of the centre where it starts.
std::vector<LathePoint> ArcPath(const LatheSegment& s) {
  // The radius runs from the start to the centre, and the start's side of the centre picks the
  // half of the circle every point keeps to. The path has 33 points: the start, 31 points evenly
  // spaced in Z, and the end.
  const double r = std::hypot(s.Start.X - s.CentreX, s.Start.Z - s.CentreZ);
  const double side = s.Start.X >= s.CentreX ? 1 : -1;
  std::vector<LathePoint> points{s.Start};
  for (int i = 1; i < kArcPieces; ++i) {
    const double z = s.Start.Z + (s.End.Z - s.Start.Z) * i / static_cast<double>(kArcPieces);
    // Clamping to the radius keeps the square root's argument from going negative when Z falls
    // just outside the circle.
    const double dz = std::clamp(z - s.CentreZ, -r, r);
    const double x = s.CentreX + side * std::sqrt(std::max(0.0, r * r - dz * dz));
    points.push_back({static_cast<int>(std::lround(x)), static_cast<int>(std::lround(z))});
  }
  points.push_back(s.End);
  return points;
}

std::vector<LathePoint> PathOf(const LatheSegment& s) {
  if (s.Kind == LatheSegmentKind::Arc) return ArcPath(s);
  return {s.Start, s.End};
}

double DistanceToPath(double x, double z, const std::vector<LathePoint>& path) {
  // A single point is measured directly; an empty path leaves the distance at HUGE_VAL, so it
  // never falls within a tolerance.
  if (path.size() == 1) return std::hypot(x - path[0].X, z - path[0].Z);
  double best = HUGE_VAL;
  for (std::size_t i = 0; i + 1 < path.size(); ++i)
    best = std::min(best, DistanceToLine(z, x, path[i].Z, path[i].X, path[i + 1].Z, path[i + 1].X));
  return best;
}

// The Z (counts) of a grid cell, to the nearest count, as the passes take it.
int CellZ(int cell) { return (cell * 40 + 1) / 3; }

template <typename PathAt>
std::optional<std::size_t> Nearest(std::size_t count, double x, double z, double tolerance, PathAt pathAt) {
  std::optional<std::size_t> best;
  double bestDistance = HUGE_VAL;
  // A point below the axis counts as the same radius above it.
  x = std::abs(x);
  for (std::size_t i = 0; i < count; ++i) {
    const double d = DistanceToPath(x, z, pathAt(i));
    // The tolerance is inclusive, and on a tie the later segment wins.
    if (d <= tolerance && d <= bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

}  // namespace

void LatheScrub::Clear(const LatheSimulation& simulation) {
  ScrubSteps::Clear();
  // The profile at Clear is step 0; every later profile is rebuilt from it.
  m_first = simulation.Profile();
  m_last = m_first;
  m_changes.clear();
  m_stock.clear();
}

bool LatheScrub::Tick(LatheSimulation& simulation) {
  if (simulation.Stopped()) return false;
  const bool more = simulation.Tick();
  const int block = simulation.LastBlock();
  if (block >= 1) {
    // During a tool change Step answered with the block before the one that asked for it, so the
    // step is credited to the next block; profile runs are exempt.
    const bool change = simulation.Interpreter().ChangingTool() && !simulation.ProfileRun();
    Record(change ? block + 1 : block, simulation.Segments().size(), simulation.Final());
    RecordStock(simulation.Profile());
  }
  return more;
}

void LatheScrub::RecordStock(const std::vector<std::int16_t>& now) {
  // The stock only grows (past the end of the bar): cells it did not have
  // before read as empty.
  const std::size_t size = std::max(now.size(), m_last.size());
  for (std::size_t c = 0; c < size; ++c) {
    const std::int16_t before = c < m_last.size() ? m_last[c] : 0;
    const std::int16_t after = c < now.size() ? now[c] : 0;
    // Only cells whose value changed are logged, so a step that cuts nothing adds a stock entry
    // but no changes.
    if (before != after) m_changes.push_back({static_cast<std::uint32_t>(c), before, after});
  }
  m_last = now;
  m_stock.push_back({m_changes.size(), now.size()});
}

std::vector<std::int16_t> LatheScrub::ProfileAt(std::size_t step) const {
  std::vector<std::int16_t> profile = m_first;
  MoveProfile(profile, 0, step);
  return profile;
}

void LatheScrub::MoveProfile(std::vector<std::int16_t>& profile, std::size_t from, std::size_t to) const {
  // Step s owns the changes from changesEnd(s - 1) up to changesEnd(s). Going forward applies
  // After in order, and going back restores Before in reverse. Steps past the log are clamped to
  // its end.
  from = std::min(from, m_stock.size());
  to = std::min(to, m_stock.size());
  const auto changesEnd = [this](std::size_t step) { return step == 0 ? 0 : m_stock[step - 1].ChangesEnd; };
  const auto sizeAt = [this](std::size_t step) {
    return step == 0 ? m_first.size() : m_stock[step - 1].Size;
  };
  if (to > from) {
    // Growing first keeps forward writes inside the profile; the final resize cuts back to the
    // target step's length.
    profile.resize(std::max(profile.size(), sizeAt(to)), 0);
    for (std::size_t i = changesEnd(from); i < changesEnd(to); ++i)
      profile[m_changes[i].Cell] = m_changes[i].After;
  } else if (to < from) {
    for (std::size_t i = changesEnd(from); i > changesEnd(to); --i) {
      const Change& c = m_changes[i - 1];
      if (c.Cell < profile.size()) profile[c.Cell] = c.Before;
    }
  }
  profile.resize(sizeAt(to), 0);
}

std::vector<LathePoint> LatheSegmentPath(const LatheSimulation& simulation, std::size_t index) {
  const auto& segments = simulation.Segments();
  if (index >= segments.size()) return {};
  const LatheSegment& s = segments[index];
  if (s.Kind != LatheSegmentKind::Pass) return PathOf(s);
  // Passes come in the order they are cut: tool 1's from the outermost in,
  // then tool 2's, then the finishing pass.
  std::size_t nth = 0;
  // A pass's rank among the earlier pass segments picks its tool and depth k. Example with 3
  // forward and 2 backward passes: ranks 0 to 2 are tool 1 with k 3, 2, 1; ranks 3 and 4 are tool
  // 2 with k 2, 1; rank 5 has k 0 and follows the outline.
  for (std::size_t i = 0; i < index; ++i) nth += segments[i].Kind == LatheSegmentKind::Pass ? 1 : 0;
  const int forward = simulation.ForwardPasses();
  const int backward = simulation.BackwardPasses();
  const int n = static_cast<int>(nth);
  const int tool = n < forward ? 1 : n < forward + backward ? 2 : 1;
  const int k = n < forward ? forward - n : n < forward + backward ? forward + backward - n : 0;
  const auto& outline = simulation.Outline();
  if (outline.empty()) return PathOf(s);
  const int first = GridCell(s.Start.Z);
  const int last = GridCell(s.End.Z);
  const int step = last >= first ? 1 : -1;
  std::vector<LathePoint> points;
  points.reserve(static_cast<std::size_t>(std::abs(last - first)) + 1);
  // One point per grid cell, from the start's cell to the end's in either direction, with Z
  // clamped to the outline's indexes.
  for (int c = first;; c += step) {
    const int zc = std::clamp(CellZ(c), 0, static_cast<int>(outline.size()) - 1);
    const int xc = k == 0 ? outline[static_cast<std::size_t>(zc)] : simulation.ProfilePass(tool, k, zc);
    points.push_back({xc, zc});
    if (c == last) break;
  }
  return points;
}

std::optional<std::size_t> NearestLatheSegment(const LatheSimulation& simulation, std::size_t count, double x,
                                               double z, double tolerance) {
  // The count is clamped to the number of segments there are.
  count = std::min(count, simulation.Segments().size());
  return Nearest(count, x, z, tolerance, [&](std::size_t i) { return LatheSegmentPath(simulation, i); });
}

std::optional<std::size_t> NearestLatheSegment(std::span<const LatheSegment> segments, std::size_t count,
                                               double x, double z, double tolerance) {
  count = std::min(count, segments.size());
  return Nearest(count, x, z, tolerance, [&](std::size_t i) { return PathOf(segments[i]); });
}

}  // namespace teska::cnc
