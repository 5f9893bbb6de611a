// A CNC part program as data: its blocks (grid rows), their comments, the pen
// table and the settings that travel with it. Lengths are machine counts of
// 0.0075 mm; each block carries the scale that turns them into its display unit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace teska::cnc {

// Counts to millimetres and to inches.
inline constexpr float kMillimetreScale = 0.0075F;
inline constexpr float kInchScale = 0.0002952755905511811F;
// The peck of a peck-drilling or boring cycle (0.5 mm).
inline constexpr int kPeckCounts = 67;

// A code field holding -1 is empty.
inline constexpr std::int16_t kEmpty = -1;
// X, Y or Z holding -2 shows "Home".
inline constexpr std::int16_t kHome = -2;

struct CncBlock {
  std::int16_t G = kEmpty;
  std::int16_t X = kEmpty;
  std::int16_t Y = kEmpty;
  std::int16_t Z = kEmpty;
  std::int16_t I = kEmpty;
  std::int16_t J = kEmpty;
  std::int16_t K = kEmpty;
  std::int16_t F = kEmpty;  // feed-rate index 0..9
  std::int16_t S = kEmpty;  // spindle-speed index 0..9
  std::int16_t T = kEmpty;  // mill: tool diameter in counts; lathe: tool number
  std::int16_t D = kEmpty;  // dwell in whole seconds
  std::int16_t M = kEmpty;
  float UnitScale = kMillimetreScale;
  // Below 1: the colour of the cut follows its depth.
  std::int16_t PenIndex = kEmpty;
  // Not stored in files: the block's comment in the program's comment list
  // (0 = none) and the row's selection mark (-1 selected). The index is 32-bit
  // because a program may hold more commented blocks than 16 bits can count.
  std::int32_t CommentIndex = 0;
  std::int16_t Selected = 0;

  bool operator==(const CncBlock&) const = default;
};

struct CncPen {
  std::int16_t Height = 0;
  std::int16_t Depth = -1;  // -1: not assigned yet
  std::int16_t ToolSize = 0;
  std::int16_t Feed = 0;
  std::int16_t Speed = 0;
  std::int32_t Colour = 0;  // &HBBGGRR
  std::int16_t Used = 0;

  bool operator==(const CncPen&) const = default;
};

// The seven settings words of a program. Words 5..7 mean different things on
// the two machines; the accessors name them.
struct CncSettings {
  std::int16_t Metric = 1;
  std::int16_t PauseForToolchange = 1;
  std::int16_t BlankX = 26667;
  std::int16_t BlankY = 13333;
  std::int16_t Word5 = 0;
  std::int16_t Word6 = 0;
  std::int16_t Word7 = 0;

  // Mill.
  std::int16_t& RobotLoad() { return Word5; }
  std::int16_t& LoadPointX() { return Word6; }
  std::int16_t& LoadPointY() { return Word7; }
  std::int16_t RobotLoad() const { return Word5; }
  std::int16_t LoadPointX() const { return Word6; }
  std::int16_t LoadPointY() const { return Word7; }
  // Lathe.
  std::int16_t& MaxDepthOfCut() { return Word5; }
  std::int16_t& StockRadius() { return Word6; }
  std::int16_t& StockLength() { return Word7; }
  std::int16_t MaxDepthOfCut() const { return Word5; }
  std::int16_t StockRadius() const { return Word6; }
  std::int16_t StockLength() const { return Word7; }

  bool operator==(const CncSettings&) const = default;
};

// Defaults of a new program on the machine kind (core::kind::kQuarnMill or
// kQuarnLathe; any other kind is treated as a mill).
CncSettings DefaultSettings(std::int16_t machineKind);
// The legend colour pen n (from 1) gets on a new program and after "Load".
std::int32_t DefaultPenColour(std::int16_t machineKind, int n);
std::vector<CncPen> DefaultPens(std::int16_t machineKind);
// The block of a new program: feed 6, speed 8, dwell 1; a mill tool of 1 mm, a
// lathe on tool 1 with X and Z at Home.
CncBlock NewProgramBlock(std::int16_t machineKind);

struct CncProgram {
  std::vector<CncPen> Pens;
  CncSettings Settings;
  // Rows 1..n are elements 0..n-1; a program has at least one block.
  std::vector<CncBlock> Blocks;
  // Comment texts by CommentIndex; element 0 stands for "no comment" and is
  // always empty.
  std::vector<std::string> Comments{std::string()};

  static CncProgram New(std::int16_t machineKind);
  // The comment of a block; empty when it has none or its index is outside
  // the list.
  const std::string& CommentOf(const CncBlock& block) const;
  // Stores text as the block's comment: appends a new entry when the block has
  // none, overwrites its entry otherwise.
  void SetComment(CncBlock& block, std::string text);

  bool operator==(const CncProgram&) const = default;
};

}  // namespace teska::cnc
