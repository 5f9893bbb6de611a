// The largest mill program of the benchmarks: 32,767 blocks of lines and
// arcs, a square run round and round.
#pragma once

#include <cstdint>

#include "cnc/CncProgram.h"
#include "core/DeviceKinds.h"

namespace teska::bench {

using cnc::CncBlock;
using cnc::CncProgram;

constexpr int kRows = 32767;

inline std::int16_t Mm(int mm) { return static_cast<std::int16_t>(mm * 400 / 3); }

inline CncBlock Move(int g, int x, int y, int i = -1, int j = -1) {
  CncBlock b;
  b.G = static_cast<std::int16_t>(g);
  b.X = Mm(x);
  b.Y = Mm(y);
  if (i >= 0) b.I = Mm(i);
  if (j >= 0) b.J = Mm(j);
  return b;
}

// A square run round and round: two lines, a clockwise and a
// counter-clockwise quarter arc of 10 mm; the last row ends the program.
inline CncProgram LinesAndArcs() {
  CncProgram program = CncProgram::New(core::kind::kQuarnMill);
  program.Blocks.clear();
  CncBlock start = Move(0, 10, 10);
  start.Z = Mm(1);
  program.Blocks.push_back(start);
  const CncBlock cycle[] = {Move(1, 10, 10), Move(1, 20, 10), Move(2, 30, 20, 0, 10), Move(3, 20, 30, 0, 10)};
  while (static_cast<int>(program.Blocks.size()) < kRows - 1) {
    program.Blocks.push_back(cycle[program.Blocks.size() % 4]);
  }
  CncBlock end;
  end.M = 2;
  program.Blocks.push_back(end);
  return program;
}

}  // namespace teska::bench
