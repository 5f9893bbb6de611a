// A recording import target for the readers' tests: keeps the move list and
// the comment list the way the pipeline does (emit, copy, drop repeats) and
// counts the progress calls.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cnc/CncProgram.h"
#include "import/ImportMove.h"

namespace teska::testing {

class RecordingTarget : public imports::ImportTarget {
 public:
  // Capacity: Emit refuses once this many moves are kept (0: no limit).
  explicit RecordingTarget(std::size_t capacity = 0) : m_capacity(capacity) {}

  imports::ImportMove& Move() override { return m_move; }
  bool Emit() override {
    const bool repeat = !Moves.empty() && Same(Moves.back(), m_move) && m_move.PenIndex == -1 &&
                        m_move.T == -1 && m_move.M == -1;
    if (!repeat) {
      if (m_capacity != 0 && Moves.size() >= m_capacity) return false;
      Moves.push_back(m_move);
    }
    m_move.F = m_move.S = m_move.T = m_move.D = m_move.M = -1;
    m_move.PenIndex = -1;
    m_move.CommentIndex = 0;
    return true;
  }
  void Comment(std::string_view text) override {
    Comments.emplace_back(text);
    m_move.CommentIndex = static_cast<std::int16_t>(Comments.size() - 1);
  }
  void Progress(double fraction) override {
    ++ProgressCalls;
    LastProgress = fraction;
  }
  imports::ImportReport& Report() override { return ReportData; }

  std::vector<imports::ImportMove> Moves;
  std::vector<std::string> Comments{std::string()};
  imports::ImportReport ReportData;
  int ProgressCalls = 0;
  double LastProgress = -1;

 private:
  static bool Same(const imports::ImportMove& a, const imports::ImportMove& b) {
    return a.G == b.G && a.X == b.X && a.Y == b.Y && a.Z == b.Z && a.I == b.I && a.J == b.J && a.K == b.K;
  }
  imports::ImportMove m_move;
  std::size_t m_capacity;
};

// Moves as mill blocks, every word clamped to 16 bits.
inline cnc::CncBlock ToMillBlock(const imports::ImportMove& m) {
  const auto clamp = [](std::int32_t v) {
    return static_cast<std::int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
  };
  cnc::CncBlock b;
  b.G = m.G;
  b.X = clamp(m.X);
  b.Y = clamp(m.Y);
  b.Z = clamp(m.Z);
  b.I = clamp(m.I);
  b.J = clamp(m.J);
  b.K = clamp(m.K);
  b.F = m.F;
  b.S = m.S;
  b.T = m.T;
  b.D = m.D;
  b.M = m.M;
  b.UnitScale = m.UnitScale;
  b.PenIndex = m.PenIndex;
  return b;
}

// The report's entry of a kind, or null.
inline const imports::ImportReport::Issue* FindIssue(const imports::ImportReport& report,
                                                     std::string_view kind) {
  for (const auto& issue : report.Issues) {
    if (issue.Kind == kind) return &issue;
  }
  return nullptr;
}

// A fixture file of tests/data/<folder>, whole.
inline std::string ReadFixture(const std::string& folder, const std::string& name) {
  std::ifstream in(std::string(TESKA_TEST_DATA) + "/" + folder + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace teska::testing
