// Pieces of the compiled byte stream that the mill and the lathe share: words,
// the step patterns of an interpolation chunk, straight feeds and arcs cut into
// chunks, and the feed command's diagonal value. A plane has a first axis (u)
// and a second (v); a chunk is 0, pattern(u steps), pattern(v steps) unless the
// caller asks for the other order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace teska::cnc {

using ByteStream = std::vector<std::uint8_t>;

// The step pattern of n counts (0..8) spread over a chunk's eight slots.
std::uint8_t StepPattern(int n);

inline void AppendWord(ByteStream& out, int w) {
  out.push_back(static_cast<std::uint8_t>(w & 0xFF));
  out.push_back(static_cast<std::uint8_t>((w >> 8) & 0xFF));
}

// The diagonal value of the feed command for feed index f whose table value
// is given: round(65551 - 600000 * sqrt 2 / (100 f + 100)); a table value of
// 0 (the axes stand still) sends 0 here as well.
int FeedDiagonal(int index, int tableValue);

// The chunks of a straight feed of a counts along u and b along v (both above
// 0): the axis with more to go leads by up to 8 counts, the other follows the
// line.
void AppendLineChunks(ByteStream& out, int a, int b, bool vFirst = false);

// An arc within one quadrant of its centre, from (u0, v0) to (u1, v1), with
// the centre offsets' magnitudes iu and iv.
struct ArcPlan {
  // Empty when the arc can be cut; else "Arc not possible" (the end is off
  // the radius) or "Arc not possible " (it leaves its quadrant).
  std::string Failure;
  long long CentreU = 0;
  long long CentreV = 0;
  double Radius = 0;
  int QuadrantU = 1;
  int QuadrantV = 1;
};
// How far an arc's end may lie off its radius, and how far past a centre line.
inline constexpr int kArcRadiusTolerance = 16;
inline constexpr int kArcQuadrantTolerance = 10;
ArcPlan PlanArc(int u0, int v0, int u1, int v1, int iu, int iv, bool clockwise);
// The chunks of a planned arc: each advances the axis that moves faster there
// by up to 8 counts and brings the other onto the circle; both axes only move
// towards the end point, so the walk finishes exactly on it.
void AppendArcChunks(ByteStream& out, const ArcPlan& plan, int u0, int v0, int u1, int v1,
                     bool vFirst = false);

}  // namespace teska::cnc
