#include "cnc/CncByteStream.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "cnc/ArcCentre.h"

namespace teska::cnc {

namespace {

constexpr std::array<std::uint8_t, 9> kStepPatterns{0, 128, 136, 164, 170, 234, 238, 254, 255};

int Sign(long long v) { return (v > 0) - (v < 0); }

// Gathers interpolation chunks in a small buffer of its own and hands them to
// the stream a few hundred at a time: a long move is thousands of chunks.
class ChunkWriter {
 public:
  ChunkWriter(ByteStream& out, bool vFirst) : m_out(out), m_vFirst(vFirst) {}
  ChunkWriter(const ChunkWriter&) = delete;
  ChunkWriter& operator=(const ChunkWriter&) = delete;
  ~ChunkWriter() { Flush(); }
  void Put(long long u, long long v) {
    if (m_used == m_buffer.size()) Flush();
    m_buffer[m_used] = 0;
    m_buffer[m_used + 1] = kStepPatterns[static_cast<std::size_t>(m_vFirst ? v : u)];
    m_buffer[m_used + 2] = kStepPatterns[static_cast<std::size_t>(m_vFirst ? u : v)];
    m_used += 3;
  }
  void Flush() {
    m_out.insert(m_out.end(), m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_used));
    m_used = 0;
  }

 private:
  ByteStream& m_out;
  bool m_vFirst;
  std::array<std::uint8_t, 3 * 256> m_buffer{};
  std::size_t m_used = 0;
};

}  // namespace

std::uint8_t StepPattern(int n) { return kStepPatterns[static_cast<std::size_t>(std::clamp(n, 0, 8))]; }

int FeedDiagonal(int index, int tableValue) {
  const double diagonal = std::round(65551.0 - 600000.0 * std::sqrt(2.0) / (100.0 * index + 100.0));
  // Index 0 of the mill stands the axes still: its table value 0 goes for the
  // diagonal as well, whose formula would not fit a word there.
  return tableValue == 0 || diagonal < 0 ? 0 : static_cast<int>(diagonal);
}

void AppendLineChunks(ByteStream& out, int a, int b, bool vFirst) {
  // Positions lie within the machine's limits, so the products fit 32 bits.
  const auto ua = static_cast<std::uint32_t>(a);
  const auto ub = static_cast<std::uint32_t>(b);
  std::uint32_t g = 0;
  std::uint32_t h = 0;
  ChunkWriter chunks(out, vFirst);
  while (g < ua || h < ub) {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    if (ub - h < ua - g) {
      x = std::min<std::uint32_t>(8, ua - g);
      g += x;
      const std::uint32_t on = g * ub / ua;
      y = on > h ? std::min<std::uint32_t>(8, on - h) : 0;
      h += y;
    } else {
      y = std::min<std::uint32_t>(8, ub - h);
      h += y;
      const std::uint32_t on = h * ua / ub;
      x = on > g ? std::min<std::uint32_t>(8, on - g) : 0;
      g += x;
    }
    chunks.Put(x, y);
  }
}

ArcPlan PlanArc(int u0, int v0, int u1, int v1, int iu, int iv, bool clockwise) {
  ArcPlan plan;
  const bool right = u1 - u0 > 0;
  const bool up = v1 - v0 > 0;
  // The centre's offset from the start, as the drawing finds it.
  const ArcCentreSigns signs = ArcCentreSignsFor(right, up, clockwise);
  const int ou = signs.U * iu;
  const int ov = signs.V * iv;
  plan.CentreU = static_cast<long long>(u0) + ou;
  plan.CentreV = static_cast<long long>(v0) + ov;
  plan.Radius = std::hypot(static_cast<double>(iu), static_cast<double>(iv));
  const double endRadius =
      std::hypot(static_cast<double>(u1 - plan.CentreU), static_cast<double>(v1 - plan.CentreV));
  if (std::abs(endRadius - plan.Radius) > kArcRadiusTolerance) {
    plan.Failure = "Arc not possible";
    return plan;
  }
  // The start's quadrant (an offset of 0 puts it on the side it travels to).
  plan.QuadrantU = ou != 0 ? -Sign(ou) : (right ? 1 : -1);
  plan.QuadrantV = ov != 0 ? -Sign(ov) : (up ? 1 : -1);
  if ((u1 - plan.CentreU) * plan.QuadrantU < -kArcQuadrantTolerance ||
      (v1 - plan.CentreV) * plan.QuadrantV < -kArcQuadrantTolerance)
    plan.Failure = "Arc not possible ";
  return plan;
}

void AppendArcChunks(ByteStream& out, const ArcPlan& plan, int u0, int v0, int u1, int v1, bool vFirst) {
  const int dirU = u1 - u0 > 0 ? 1 : -1;
  const int dirV = v1 - v0 > 0 ? 1 : -1;
  const double cu = static_cast<double>(plan.CentreU);
  const double cv = static_cast<double>(plan.CentreV);
  const double r2 = plan.Radius * plan.Radius;
  // Positions as offsets from the centre and the counts still to go; each
  // chunk moves both by its steps.
  long long ru = u0 - plan.CentreU;
  long long rv = v0 - plan.CentreV;
  long long leftU = std::abs(u1 - u0);
  long long leftV = std::abs(v1 - v0);
  long long u = u0;
  long long v = v0;
  ChunkWriter chunks(out, vFirst);
  // The counts that bring the follower onto the circle at the leader's new
  // place, towards the end and no further.
  const auto follow = [r2](long long leadOffset, long long at, double centre, int dir, long long left,
                           int q) -> long long {
    const double d = static_cast<double>(leadOffset);
    const double off = std::sqrt(std::max(0.0, r2 - d * d));
    const double target = centre + q * off;
    const double ahead = (target - static_cast<double>(at)) * dir;
    if (ahead <= 0) return 0;
    // ahead > 0: the cast truncates.
    const long long steps = ahead >= 8 ? 8 : static_cast<long long>(ahead);
    return std::min(steps, left);
  };
  while (leftU != 0 || leftV != 0) {
    bool vLeads = std::abs(rv) < std::abs(ru);
    if (vLeads && leftV == 0) vLeads = false;
    if (!vLeads && leftU == 0) vLeads = true;
    long long su = 0;
    long long sv = 0;
    if (vLeads) {
      sv = std::min<long long>(8, leftV);
      su = follow(rv + dirV * sv, u, cu, dirU, leftU, plan.QuadrantU);
    } else {
      su = std::min<long long>(8, leftU);
      sv = follow(ru + dirU * su, v, cv, dirV, leftV, plan.QuadrantV);
    }
    u += dirU * su;
    v += dirV * sv;
    ru += dirU * su;
    rv += dirV * sv;
    leftU -= su;
    leftV -= sv;
    chunks.Put(su, sv);
  }
}

}  // namespace teska::cnc
