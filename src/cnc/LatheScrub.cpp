#include "cnc/LatheScrub.h"

#include <algorithm>
#include <cmath>

namespace teska::cnc {

namespace {

// Points along an arc when it is measured as a line of short pieces.
constexpr int kArcPieces = 32;

// An arc as the simulation cuts it: X as a function of Z on the side of the
// centre where it starts.
double DistanceToArc(double x, double z, const LatheSegment& s) {
  const double r = std::hypot(s.Start.X - s.CentreX, s.Start.Z - s.CentreZ);
  const double side = s.Start.X >= s.CentreX ? 1 : -1;
  const auto xAt = [&](double at) {
    const double dz = std::clamp(at - s.CentreZ, -r, r);
    return s.CentreX + side * std::sqrt(std::max(0.0, r * r - dz * dz));
  };
  double best = HUGE_VAL;
  double pz = s.Start.Z;
  double px = s.Start.X;
  for (int i = 1; i <= kArcPieces; ++i) {
    const double qz = s.Start.Z + (s.End.Z - s.Start.Z) * i / static_cast<double>(kArcPieces);
    const double qx = i == kArcPieces ? s.End.X : xAt(qz);
    best = std::min(best, DistanceToLine(z, x, pz, px, qz, qx));
    pz = qz;
    px = qx;
  }
  return best;
}

}  // namespace

void LatheScrub::Clear(const LatheSimulation& simulation) {
  ScrubSteps::Clear();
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
  from = std::min(from, m_stock.size());
  to = std::min(to, m_stock.size());
  const auto changesEnd = [this](std::size_t step) { return step == 0 ? 0 : m_stock[step - 1].ChangesEnd; };
  const auto sizeAt = [this](std::size_t step) {
    return step == 0 ? m_first.size() : m_stock[step - 1].Size;
  };
  if (to > from) {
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

std::optional<std::size_t> NearestLatheSegment(std::span<const LatheSegment> segments, std::size_t count,
                                               double x, double z, double tolerance) {
  std::optional<std::size_t> best;
  double bestDistance = HUGE_VAL;
  count = std::min(count, segments.size());
  x = std::abs(x);
  for (std::size_t i = 0; i < count; ++i) {
    const LatheSegment& s = segments[i];
    const double d = s.Kind == LatheSegmentKind::Arc
                         ? DistanceToArc(x, z, s)
                         : DistanceToLine(z, x, s.Start.Z, s.Start.X, s.End.Z, s.End.X);
    if (d <= tolerance && d <= bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

}  // namespace teska::cnc
