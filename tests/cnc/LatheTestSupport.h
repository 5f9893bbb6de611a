// Small lathe programs written as rows in millimetres, for the interpreter,
// simulation and command-line tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "cnc/CncProgram.h"
#include "core/DeviceKinds.h"

namespace teska::testing {

inline constexpr double kNoValue = -99999;
inline constexpr double kHomeMm = -88888;

// One block: G, X (radius) and Z in mm (kHomeMm for "Home"), I, K in mm, the
// tool number, M. Loop counts and subroutine numbers as plain numbers.
struct LatheRow {
  int G = -1;
  double X = kNoValue;
  double Z = kNoValue;
  double I = kNoValue;
  double K = kNoValue;
  int T = -1;
  int M = -1;
};

inline std::int16_t LatheCounts(double mm) {
  if (mm == kNoValue) return cnc::kEmpty;
  if (mm == kHomeMm) return cnc::kHome;
  return static_cast<std::int16_t>(std::lround(mm / static_cast<double>(cnc::kMillimetreScale)));
}

inline cnc::CncProgram LatheProgram(const std::vector<LatheRow>& rows) {
  cnc::CncProgram program = cnc::CncProgram::New(core::kind::kQuarnLathe);
  program.Blocks.clear();
  for (const LatheRow& r : rows) {
    cnc::CncBlock b;
    b.G = static_cast<std::int16_t>(r.G);
    b.X = LatheCounts(r.X);
    b.Z = LatheCounts(r.Z);
    b.I = LatheCounts(r.I);
    b.K = LatheCounts(r.K);
    b.T = static_cast<std::int16_t>(r.T);
    b.M = static_cast<std::int16_t>(r.M);
    program.Blocks.push_back(b);
  }
  return program;
}

}  // namespace teska::testing
