// Cost of building the statement table at start-up and of rendering statements
// and block depths as the editor does after every edit.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "language/StatementTable.h"

namespace {

using namespace teska::language;

// Builds the table from scratch on each iteration, so the figure is the whole start-up cost; the
// render benchmark below instead reuses the single table that Statements() returns.
void BM_BuildStatementTable(benchmark::State& state) {
  for (auto _ : state) {
    StatementTable table = BuildStatementTable();
    benchmark::DoNotOptimize(table);
  }
}
BENCHMARK(BM_BuildStatementTable);

void BM_RenderStatement(benchmark::State& state) {
  const StatementTable& table = Statements();
  const std::vector<std::string> values = {"1", "2", "-10", "10", "L1"};
  // The same five values and five shown texts are passed to every statement index, whatever fields
  // that statement has, so only the first field has a shown text.
  const std::vector<std::string> shown = {"OSPRANE", "", "", "", ""};
  for (auto _ : state) {
    // Renders every index from 0 to kStatementCount - 1, which is why the item count below is
    // iterations times kStatementCount.
    for (int i = 0; i < kStatementCount; ++i) {
      std::string text = RenderStatement(table, i, values, shown);
      benchmark::DoNotOptimize(text);
    }
  }
  state.SetItemsProcessed(state.iterations() * kStatementCount);
}
BENCHMARK(BM_RenderStatement);

// A long subroutine of nested blocks.
void BM_ComputeIndents(benchmark::State& state) {
  std::vector<StatementLine> lines(static_cast<std::size_t>(state.range(0)));
  const Stmt pattern[] = {Stmt::For,  Stmt::IfFlag, Stmt::Wait, Stmt::Else,
                          Stmt::Wait, Stmt::EndIf,  Stmt::Next, Stmt::Empty};
  // i % 8 repeats a For that holds an IfFlag, Else and EndIf with a Wait in each branch, then Next
  // and an empty line; both arguments, 1000 and 30000, are multiples of 8, so every For and IfFlag
  // opened is closed.
  for (std::size_t i = 0; i < lines.size(); ++i) lines[i].Statement = StatementIndex(pattern[i % 8]);
  for (auto _ : state) {
    // The same lines are processed again on every pass; ClobberMemory keeps the compiler from
    // dropping the writes to lines as unused.
    ComputeIndents(lines);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ComputeIndents)->Arg(1000)->Arg(30000);

}  // namespace

BENCHMARK_MAIN();
