// Small mill programs written as rows in display units, and a hand-built
// stroke font file, for the interpreter, simulation and command-line tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "cnc/CncProgram.h"
#include "core/DeviceKinds.h"

namespace teska::testing {

inline constexpr double kNone = -99999;

// One block in millimetres (parameters of G28, G65, G73, G98 as plain numbers).
struct MillRow {
  int G = -1;
  double X = kNone;
  double Y = kNone;
  double Z = kNone;
  double I = kNone;
  double J = kNone;
  int M = -1;
  double T = kNone;
  std::string Comment{};
  int Pen = -1;
};

inline std::int16_t Counts(double mm) {
  if (mm == kNone) return cnc::kEmpty;
  return static_cast<std::int16_t>(std::lround(mm / static_cast<double>(cnc::kMillimetreScale)));
}

inline cnc::CncProgram MillProgram(const std::vector<MillRow>& rows) {
  cnc::CncProgram program = cnc::CncProgram::New(core::kind::kQuarnMill);
  program.Blocks.clear();
  for (const MillRow& r : rows) {
    cnc::CncBlock b;
    b.G = static_cast<std::int16_t>(r.G);
    b.X = Counts(r.X);
    b.Y = Counts(r.Y);
    b.Z = Counts(r.Z);
    b.I = Counts(r.I);
    b.J = Counts(r.J);
    b.T = Counts(r.T);
    b.M = static_cast<std::int16_t>(r.M);
    b.PenIndex = static_cast<std::int16_t>(r.Pen);
    if (!r.Comment.empty()) program.SetComment(b, r.Comment);
    program.Blocks.push_back(b);
  }
  return program;
}

// A font file whose 19 fonts all share one glyph set: the glyphs given by
// character code, every other glyph empty.
inline std::vector<std::uint8_t> FontBytes(const std::map<int, std::vector<std::uint8_t>>& glyphs) {
  std::vector<std::uint8_t> out;
  const auto put16 = [&](int v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  };
  const std::uint32_t start = 19 * 4 + 1;  // 1-based position after the table
  for (int f = 0; f < 19; ++f) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>((start >> (8 * k)) & 0xFF));
  }
  put16(0);
  put16(0);
  for (int code = 32; code <= 129; ++code) {
    const auto it = glyphs.find(code);
    const std::vector<std::uint8_t> bytes = it == glyphs.end() ? std::vector<std::uint8_t>{} : it->second;
    put16(static_cast<int>(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

// "A" and "B" as the same tent: pen down, up 8 and across 4, down 8 and across
// 4, pen up, 2 to the right. "I" is a single upright stroke (no width).
inline std::vector<std::uint8_t> TentFontBytes() {
  const std::vector<std::uint8_t> tent = {1, 8, 4, 8, 8, 4, static_cast<std::uint8_t>(-8), 2, 8, 2, 0, 0};
  return FontBytes({{'A', tent}, {'B', tent}, {'I', {1, 8, 0, 8, 2, 0}}});
}

}  // namespace teska::testing
