// The lathe's graphical execution without a window: runs the interpreter block
// by block to the program's end and turns a bar of stock into the part. The
// stock is kept as one radius per 0.1 mm of Z; each block's M code switches
// the spindle and the chuck, each move is checked against the tool's travel,
// and facing, turning, arcs, threading and boring take material off with the
// checks the drawing makes (depth of cut, the tool's clearance). What each
// block draws is kept as a segment list for a window to paint; the run also
// keeps the extents, the final position and the length of the feed path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cnc/CncProgram.h"
#include "cnc/CycleTime.h"
#include "cnc/LatheInterpreter.h"

namespace teska::cnc {

// Stock defaults (counts) for settings that hold none, and the largest stock.
inline constexpr int kDefaultStockRadius = 2000;   // 15 mm
inline constexpr int kDefaultStockLength = 8800;   // 66 mm
inline constexpr int kDefaultMaxDepthOfCut = 67;   // 0.5 mm
inline constexpr int kLargestStockRadius = 2667;   // 20 mm
inline constexpr int kLargestStockLength = 10667;  // 80 mm

// Applies the stock defaults to a lathe program's settings and sizes the
// view's blank from the stock. True when anything changed.
bool ApplyStockDefaults(CncSettings& settings);

// The 0.1 mm grid cell of a position: the millimetre value to one decimal
// (half a tenth away from zero), times ten, worked out in whole numbers.
int GridCell(int counts);
// Counts as millimetres with one decimal ("0.0"), in whole numbers.
std::string TenthsText(int counts);

// A pass is one roughing or finishing cut of a profile run along the whole
// part; its shape is the run's pass table (ProfilePass).
enum class LatheSegmentKind : std::uint8_t { Rapid, Line, Arc, Thread, Bore, Pass };

struct LatheSegment {
  int Block = 0;
  LatheSegmentKind Kind = LatheSegmentKind::Line;
  LathePoint Start;
  LathePoint End;
  // Arcs: the centre (X, Z).
  double CentreX = 0;
  double CentreZ = 0;
  int Tool = 1;
};

struct LatheSimulationSetup {
  // The tool homes (the driver's ReadLatheCalib).
  core::LatheRecord Calibration = DefaultLatheRecord();
  // "&Pause on error": a depth of cut over the limit pauses the run.
  bool PauseOnError = true;
  long long MaxBlocks = kMillBlockLimit;
  bool KeepSegments = true;
};

class LatheSimulation {
 public:
  // The program must outlive the simulation. Its settings are taken with the
  // stock defaults applied.
  LatheSimulation(const CncProgram& program, const LatheSimulationSetup& setup);

  // Prepares a run: stock restored, spindle off, chuck open, tool 1, metric.
  void Prepare();
  // Executes and draws one block. False once the run has stopped (the end,
  // M02, or an error) or paused on a warning.
  bool Tick();
  // Runs to the program's end, going on after each warning (kept among the
  // messages). True when it ended without an error.
  bool Run();

  bool Stopped() const { return m_stopped; }
  bool Failed() const { return !m_failure.empty(); }
  const std::string& Failure() const { return m_failure; }
  // The warning that paused the run; empty when none is showing.
  const std::string& Warning() const { return m_warning; }
  const std::vector<std::string>& Messages() const { return m_messages.Messages; }
  long long BlocksExecuted() const { return m_interpreter.BlocksExecuted(); }
  // The block the last tick executed (1 for each pass of a profile run), 0
  // when it executed none (the end, or the interpreter's error).
  int LastBlock() const { return m_lastBlock; }

  const CncSettings& Settings() const { return m_settings; }
  const std::vector<std::int16_t>& Profile() const { return m_profile; }
  bool SpindleOn() const { return m_spindle; }
  bool ChuckClosed() const { return m_chuck; }
  bool Violated() const { return m_violated; }
  // Depth of cut (counts): the largest 8-sample average of the last block and of the run.
  double BlockDepthOfCut() const { return m_blockDoc; }
  double RunDepthOfCut() const { return m_runDoc; }
  // Deepest bore (counts below the start of the bore), 0 when none.
  int DeepestBore() const { return m_deepestBore; }
  const std::vector<LatheSegment>& Segments() const { return m_segments; }
  // A profile run (G25 in block 1): the outline traced from the program, one
  // radius per count of Z, and the roughing passes derived from it (tool 1
  // towards the chuck, then tool 2 away from it), each cut outermost first.
  bool ProfileRun() const { return m_profileRun; }
  const std::vector<int>& Outline() const { return m_outline; }
  int ForwardPasses() const { return m_forwardPasses; }
  int BackwardPasses() const { return m_backwardPasses; }
  // Pass k (from 1, the innermost) of tool 1 or 2 at Z (counts), or the
  // stock radius where the pass does not cut.
  int ProfilePass(int tool, int k, int z) const;
  const LatheInterpreter& Interpreter() const { return m_interpreter; }

  LathePoint Final() const { return m_tool; }
  LathePoint Min() const { return m_min; }
  LathePoint Max() const { return m_max; }
  // Feed moves only (cuts, threads, bores in and out); counts.
  double PathLength() const { return m_pathLength; }
  // The estimated machining time of what has run, seconds.
  double CycleSeconds() const { return m_clock.Seconds(); }

 private:
  bool Draw(int block);
  bool Error(const std::string& message);
  void Keep(LatheSegmentKind kind, int block, LathePoint from, LathePoint to, double cx = 0, double cz = 0);
  void Extend(const LathePoint& p);
  bool CheckTravel(const LathePoint& p);
  void Reach(int cell);
  void Sample(double depth);
  void Cut(int cell, int x);
  bool Rapid(int block, LathePoint to);
  bool Linear(int block, LathePoint to);
  bool Arc(int block, LathePoint to, bool clockwise);
  bool Thread(int block, LathePoint to);
  bool Bore(int block, LathePoint to);
  void AddFeed(double counts);
  void TimeThread(int length);
  void Clearance(int cell, int x);
  bool TraceOutline();
  void Lower(int z, double x);
  void DerivePasses();
  bool ProfileTick();
  void CutPass(int tool, int k);

  const CncProgram* m_program;
  LatheSimulationSetup m_setup;
  CncSettings m_settings;
  MillMessageList m_messages;
  LatheInterpreter m_interpreter;
  std::vector<std::int16_t> m_profile;
  std::vector<LatheSegment> m_segments;
  bool m_spindle = false;
  bool m_chuck = false;
  bool m_violated = false;
  // Depth of cut: the running 8 samples, the block's and the run's largest average.
  double m_sampleSum = 0;
  int m_sampleCount = 0;
  bool m_lastOver = false;
  bool m_docPending = false;
  double m_blockDoc = 0;
  double m_runDoc = 0;
  int m_deepestBore = 0;
  LathePoint m_tool;
  LathePoint m_min;
  LathePoint m_max;
  double m_pathLength = 0;
  CycleClock m_clock;
  int m_pointer = 1;
  int m_lastBlock = 0;
  bool m_stopped = false;
  std::string m_failure;
  std::string m_warning;
  // Profile run.
  bool m_profileRun = false;
  bool m_traced = false;
  std::vector<int> m_outline;
  std::vector<double> m_forward;
  std::vector<double> m_backward;
  int m_forwardPasses = 0;
  int m_backwardPasses = 0;
  int m_pass = 0;  // passes cut so far, the finishing pass last
};

}  // namespace teska::cnc
