// The lathe program interpreter: the mill's control flow (subroutines, loops,
// absolute and incremental programming, the zero datum) with the lathe's four
// calibrated tools, tool changes, threading (G33) and boring (G83). The
// graphical simulation runs it with positions in the lathe's own frame (X the
// radius, Z along the axis from the chuck side); the compiler runs it with
// positions turned into machine coordinates.
//
// Positions are machine counts (0.0075 mm). A step does not allocate: the
// stacks keep their storage between blocks.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cnc/CncControlFlow.h"
#include "cnc/CncProgram.h"
#include "cnc/MillInterpreter.h"
#include "core/MachineDriver.h"

namespace teska::cnc {

struct CncTransferArea;

// Limits of an incremental position (counts).
inline constexpr int kLatheMaxX = 27093;  // 203.2 mm
inline constexpr int kLatheMaxZ = 10160;  // 76.2 mm
inline constexpr int kLatheTools = 4;

// Step modes.
inline constexpr int kLatheSimulate = 0;
inline constexpr int kLatheCompile = -1;
// Step's answer at the program's end (M02).
inline constexpr int kLatheEnd = -1;

// The tool homes a lathe takes when teska.ini names none (the same values the
// cell's set-up sends to the driver).
core::LatheRecord DefaultLatheRecord();

struct LatheModal {
  int Code = 0;  // current motion code, -1 none
  int X = 0;
  int Z = 0;
  int I = 0;  // arc offsets, always magnitudes
  int K = 0;
  int F = 7;
  int S = 7;
  int D = 0;
  int M = 0;  // M code of the current block, -1 none
};

struct LathePoint {
  int X = 0;  // radius
  int Z = 0;  // along the axis, from the chuck side
  bool operator==(const LathePoint&) const = default;
};

class LatheInterpreter {
 public:
  // The program's blocks (rows 1..n); they must outlive the interpreter.
  explicit LatheInterpreter(std::span<const CncBlock> blocks);
  explicit LatheInterpreter(const CncProgram& program) : LatheInterpreter(program.Blocks) {}
  explicit LatheInterpreter(const CncTransferArea& area);

  // The lathe record read from the driver (ReadLatheCalib); taken at Step(1).
  void SetCalibration(const core::LatheRecord& record) { m_calibration = record; }
  void SetMessages(MillMessageSink* sink) { m_sink = sink; }
  // Stops a run after this many blocks (0: no limit).
  void SetBlockLimit(long long limit) { m_blockLimit = limit; }

  // Executes block n (1 resets the whole state first) and, after blocks that
  // do not move, the following blocks up to the next motion; mode is
  // kLatheSimulate or kLatheCompile. Returns the number of the block executed
  // (the caller goes on with that + 1), kLatheEnd after M02, or 0 after an
  // error message. Running off the end of the program returns the last row
  // with RanOffEnd set.
  int Step(int n, int mode);

  int RowCount() const { return static_cast<int>(m_blocks.size()); }
  const LatheModal& Modal() const { return m_modal; }
  // Simulation: the lathe frame, datum included; compile: machine
  // coordinates. For G33 and G83, Z is the length of the thread or bore.
  const LathePoint& Position() const { return m_position; }
  const LathePoint& Previous() const { return m_previous; }
  const LathePoint& Datum() const { return m_datum; }
  int Tool() const { return m_tool; }
  // True on the step that takes the old tool to its change position.
  bool ChangingTool() const { return m_changing; }
  LathePoint Home(int tool) const;
  LathePoint Home() const { return Home(m_tool); }
  bool Incremental() const { return m_incremental; }
  bool Metric() const { return m_metric; }
  void SetMetric(bool on) { m_metric = on; }
  bool RanOffEnd() const { return m_ranOffEnd; }
  long long BlocksExecuted() const { return m_blocksExecuted; }
  const std::string& Failure() const { return m_failure; }
  const core::LatheRecord& Calibration() const { return m_calibration; }

 private:
  void Reset();
  const CncBlock& BlockAt(int n) const { return m_blocks[static_cast<std::size_t>(n - 1)]; }
  int Fail(std::string text);
  int Overflow() { return Fail("An error has occured Overflow"); }
  bool Incremented(float& accumulated, std::int16_t counts, int limit, int n, int& modal);
  bool Locate(int mode);

  std::span<const CncBlock> m_blocks;
  MillMessageSink* m_sink = nullptr;
  core::LatheRecord m_calibration = DefaultLatheRecord();

  LatheModal m_modal;
  LatheModal m_saved;
  LathePoint m_position;
  LathePoint m_previous;
  LathePoint m_datum;
  int m_tool = 1;
  bool m_changing = false;
  int m_codeBeforeChange = 0;
  bool m_incremental = false;
  float m_accX = 0;
  float m_accZ = 0;
  bool m_metric = true;
  CncControlFlow m_flow;

  bool m_ranOffEnd = false;
  long long m_blocksExecuted = 0;
  long long m_blockLimit = kMillBlockLimit;
  std::string m_failure;
};

}  // namespace teska::cnc
