// The move list of an import without the pipeline, for the readers'
// benchmarks: moves kept in one vector, or in pages of 1024 moves as the
// pipeline keeps them; repeats dropped as Emit drops them.
#pragma once

#include <benchmark/benchmark.h>

#include <string_view>
#include <vector>

#include "import/ImportMove.h"

namespace teska::imports {

class VectorTarget : public ImportTarget {
 public:
  explicit VectorTarget(bool paged = false) : m_paged(paged) {}
  ImportMove& Move() override { return m_move; }
  bool Emit() override {
    if (m_count == 0 ||
        !(m_last.G == m_move.G && m_last.X == m_move.X && m_last.Y == m_move.Y && m_last.Z == m_move.Z &&
          m_last.I == m_move.I && m_last.J == m_move.J && m_move.PenIndex == -1)) {
      if (!m_paged) {
        Moves.push_back(m_move);
      } else {
        if (Pages.empty() || Pages.back().size() == kPage) {
          Pages.emplace_back();
          Pages.back().reserve(kPage);
        }
        Pages.back().push_back(m_move);
      }
      m_last = m_move;
      ++m_count;
    }
    m_move.F = m_move.S = m_move.T = m_move.D = m_move.M = -1;
    m_move.PenIndex = -1;
    m_move.CommentIndex = 0;
    return true;
  }
  void Comment(std::string_view) override {}
  void Progress(double fraction) override { benchmark::DoNotOptimize(fraction); }
  ImportReport& Report() override { return m_report; }
  std::size_t Count() const { return m_count; }

  static constexpr std::size_t kPage = 1024;
  std::vector<ImportMove> Moves;
  std::vector<std::vector<ImportMove>> Pages;

 private:
  bool m_paged;
  std::size_t m_count = 0;
  ImportMove m_last;
  ImportMove m_move;
  ImportReport m_report;
};

}  // namespace teska::imports
