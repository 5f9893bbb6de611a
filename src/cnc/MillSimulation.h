// The mill's graphical execution without a window: runs the interpreter block
// by block to the program's end and applies the drawing's checks to each block
// (the machine limits, the arc tolerance, the codes the drawing knows, M02),
// choosing the depth colour of every cut. What each block draws is kept as a
// segment list, from which a window paints the plan view and links the
// picture back to the program's rows; the run also keeps the extents, the
// final position and the length of the feed path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "cnc/CncProgram.h"
#include "cnc/CycleTime.h"
#include "cnc/MillInterpreter.h"

namespace teska::cnc {

// How far the drawing lets a position pass a limit (counts): up to this much
// it is put back on the limit silently, beyond it the run stops.
inline constexpr int kDrawMinXY = -13;
inline constexpr int kDrawMaxX = 27106;
inline constexpr int kDrawMaxY = 13560;
// How far an arc's end may lie off its radius (counts).
inline constexpr double kArcTolerance = 64;

// Counts as millimetres with two decimals ("#0.00"), the half hundredth
// rounded away from zero; worked out in whole numbers so that 109.995 mm is
// "110.00" and not the "109.99" of its nearest double.
std::string MillimetreText(int counts);

enum class MillSegmentKind : std::uint8_t { Line, Arc, Dot, ZigZag };

// One thing a block draws, in counts with the machine's origin and y as the
// program gives it.
struct MillSegment {
  int Block = 0;
  MillSegmentKind Kind = MillSegmentKind::Line;
  MillPoint Start;
  MillPoint End;  // a dot: its X, Y and its depth (Z + drill depth)
  // Arcs: the centre, and whether the arc turns clockwise on the screen (G02).
  double CentreX = 0;
  double CentreY = 0;
  bool Clockwise = false;
  int Pen = 0;           // 1-based index into the run's pen table
  int ToolDiameter = 0;  // counts: the line width
  // A zig-zag: its corner points in the run's point list.
  std::size_t FirstPoint = 0;
  std::size_t PointCount = 0;
};

struct MillSimulationSetup {
  // Where "Teska3.fnt" is, unless a font is given.
  std::filesystem::path FontFolder{};
  const StrokeFont* Font = nullptr;
  // Asked for the text of a G99 without a comment; none: such a block fails.
  EngraveTextSource* TextSource = nullptr;
  // Asked "Text extends beyond mill limits" (Retry/Cancel); none: Cancel.
  std::function<bool(std::string_view)> AskRetry{};
  // Stops a run that has executed this many blocks (0: no limit).
  long long MaxBlocks = kMillBlockLimit;
  // Keeps what each block draws (a window needs it; a run that only wants
  // the extents and the path length does not, and then holds no memory that
  // grows with the program).
  bool KeepSegments = true;
};

class MillSimulation {
 public:
  // The program must outlive the simulation.
  MillSimulation(const CncProgram& program, const MillSimulationSetup& setup);
  // The program a mill window copied into the transfer area ("Copy"): its
  // blocks, comments and pens.
  MillSimulation(const CncTransferArea& area, const MillSimulationSetup& setup);

  // Prepares a run: block pointer 1, the pens' Used marks cleared, tool 1 mm,
  // metric on, nothing drawn.
  void Prepare();
  // Executes and draws one block. False once the run has stopped (the end,
  // M02, or an error).
  bool Tick();
  // Runs to the program's end. True when it ended without an error.
  bool Run();

  bool Stopped() const { return m_stopped; }
  bool Failed() const { return !m_failure.empty(); }
  // The message that stopped the run; empty when it ended.
  const std::string& Failure() const { return m_failure; }
  // Every message of the run in order, "Data clamped..." included.
  const std::vector<std::string>& Messages() const { return m_messages.Messages; }
  long long BlocksExecuted() const { return m_interpreter.BlocksExecuted(); }
  int Pointer() const { return m_pointer; }
  // The block the last tick executed (the G99 of an engraving step), 0 before
  // the first and after a tick that executed none.
  int LastBlock() const { return m_lastBlock; }

  const std::vector<MillSegment>& Segments() const { return m_segments; }
  const std::vector<MillPoint>& Points() const { return m_points; }
  const std::vector<CncPen>& Pens() const { return m_pens; }
  // New colours for the run's pens (the key's picker), index for index.
  void SetPenColours(const std::vector<CncPen>& pens);
  const MillInterpreter& Interpreter() const { return m_interpreter; }

  // Machine position (datum shift included), counts.
  MillPoint Final() const { return m_interpreter.Position(); }
  MillPoint Min() const { return m_min; }
  MillPoint Max() const { return m_max; }
  // Feed moves only, arcs as arcs; counts.
  double PathLength() const { return m_pathLength; }
  // The estimated machining time of what has run, seconds.
  double CycleSeconds() const { return m_clock.Seconds(); }

 private:
  bool Draw(int block);
  bool Stop(const std::string& message);
  // A stop of the drawing's own: the message is shown, then the run stops.
  bool Error(const std::string& message);
  void Keep(const MillSegment& segment);
  bool CheckPosition();
  int SelectPen(const CncBlock& block, int depth);
  void Extend(int x, int y, int z);
  void Extend(const MillPoint& p) { Extend(p.X, p.Y, p.Z); }
  bool DrawArc(int block, bool clockwise);
  bool DrawFace(int block);
  void AddFeed(double counts);
  void TimeDrilling(int code, const MillPoint& from, const MillPoint& to, int depth);

  MillSimulation(std::span<const CncBlock> blocks, const std::vector<std::string>& comments,
                 const std::vector<CncPen>& pens, const MillSimulationSetup& setup);

  std::span<const CncBlock> m_blocks;
  const std::vector<CncPen>* m_sourcePens;
  MillSimulationSetup m_setup;
  MillMessageList m_messages;
  MillInterpreter m_interpreter;
  std::vector<CncPen> m_pens;
  std::vector<MillSegment> m_segments;
  std::vector<MillPoint> m_points;
  MillPoint m_min;
  MillPoint m_max;
  double m_pathLength = 0;
  CycleClock m_clock;
  int m_pen = 0;            // the pen of the block being drawn
  long long m_strokes = 0;  // face milling strokes drawn
  int m_pointer = 1;
  int m_lastBlock = 0;
  bool m_stopped = false;
  std::string m_failure;
};

}  // namespace teska::cnc
