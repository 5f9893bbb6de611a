// The mill's arc-centre table. A block gives an arc's centre offsets I and J
// as magnitudes only; the direction the arc travels (right or left, up or
// down, a zero travel counting as left or down) and its turn (G02 or G03)
// decide the signs that move the start onto the centre. The drawing, the
// compilers and the importers that write arcs for the mill all go by it.
#pragma once

namespace teska::cnc {

struct ArcCentreSigns {
  int U = 1;  // applied to I
  int V = 1;  // applied to J
};

constexpr ArcCentreSigns ArcCentreSignsFor(bool right, bool up, bool clockwise) {
  const int sign = clockwise ? 1 : -1;
  if (right && up) return {-sign, sign};
  if (right) return {sign, sign};
  if (!up) return {sign, -sign};
  return {-sign, -sign};
}

}  // namespace teska::cnc
