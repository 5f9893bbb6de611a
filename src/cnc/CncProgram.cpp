/*
 * Builds the defaults of a new CNC program for a mill or a lathe: settings, pens, a first block
 * and the comment store. A lathe gets one red pen and lathe settings. Any other kind is set up as
 * a mill with eight pens cycling through the colour table. Comments live in a list shared by all
 * blocks and are reached through each block's CommentIndex.
 */
#include "cnc/CncProgram.h"

#include <array>
#include <utility>

#include "core/DeviceKinds.h"

namespace teska::cnc {

namespace {

// Packs a colour as &HBBGGRR, red in the low byte.
constexpr std::int32_t Rgb(int r, int g, int b) { return r | (g << 8) | (b << 16); }

// Black, red, green, yellow, blue, magenta, cyan, white.
constexpr std::array<std::int32_t, 8> kPenColours = {Rgb(0, 0, 0),     Rgb(255, 0, 0),    Rgb(0, 255, 0),
                                                     Rgb(255, 255, 0), Rgb(0, 0, 255),    Rgb(255, 0, 255),
                                                     Rgb(0, 255, 255), Rgb(255, 255, 255)};

bool IsLathe(std::int16_t machineKind) { return machineKind == core::kind::kQuarnLathe; }

}  // namespace

CncSettings DefaultSettings(std::int16_t machineKind) {
  CncSettings s;
  if (IsLathe(machineKind)) {
    // Kinds other than the lathe keep the struct defaults for words 1..4 and set only the mill's
    // robot-load words.
    s.MaxDepthOfCut() = 67;
    s.StockRadius() = 2000;
    s.StockLength() = 8000;
  } else {
    s.RobotLoad() = 1;
    s.LoadPointX() = 26667;
    s.LoadPointY() = 0;
  }
  return s;
}

std::int32_t DefaultPenColour(std::int16_t machineKind, int n) {
  // The lathe's legend has one colour; the mill's repeats its eight colours.
  if (IsLathe(machineKind)) return kPenColours[1];
  // Pen 1 is black and pen 9 is black again; an n below 1 also gives black.
  const int k = n < 1 ? 0 : (n - 1) % static_cast<int>(kPenColours.size());
  return kPenColours[static_cast<std::size_t>(k)];
}

std::vector<CncPen> DefaultPens(std::int16_t machineKind) {
  const int count = IsLathe(machineKind) ? 1 : 8;
  std::vector<CncPen> pens(static_cast<std::size_t>(count));
  for (int n = 1; n <= count; ++n)
    pens[static_cast<std::size_t>(n - 1)].Colour = DefaultPenColour(machineKind, n);
  return pens;
}

CncBlock NewProgramBlock(std::int16_t machineKind) {
  CncBlock b;
  b.D = 1;
  b.F = 6;
  b.S = 8;
  if (IsLathe(machineKind)) {
    b.T = 1;
    b.X = kHome;
    b.Z = kHome;
  } else {
    // 133 counts is 133 * 0.0075 = 0.9975 mm, the mill's 1 mm tool.
    b.T = 133;
  }
  return b;
}

CncProgram CncProgram::New(std::int16_t machineKind) {
  CncProgram p;
  p.Pens = DefaultPens(machineKind);
  p.Settings = DefaultSettings(machineKind);
  p.Blocks.assign(1, NewProgramBlock(machineKind));
  return p;
}

const std::string& CncProgram::CommentOf(const CncBlock& block) const {
  static const std::string kNone;
  // Index 0 and any index outside the list give a shared static empty string.
  if (block.CommentIndex < 1 || static_cast<std::size_t>(block.CommentIndex) >= Comments.size()) return kNone;
  return Comments[static_cast<std::size_t>(block.CommentIndex)];
}

void CncProgram::SetComment(CncBlock& block, std::string text) {
  // Element 0 is recreated when missing, so the first appended comment gets index 1 and not 0.
  if (Comments.empty()) Comments.emplace_back();
  if (block.CommentIndex >= 1 && static_cast<std::size_t>(block.CommentIndex) < Comments.size()) {
    Comments[static_cast<std::size_t>(block.CommentIndex)] = std::move(text);
    return;
  }
  // A block with no valid index gets a new entry, and its index becomes the last position in the
  // list.
  Comments.push_back(std::move(text));
  block.CommentIndex = static_cast<std::int32_t>(Comments.size() - 1);
}

}  // namespace teska::cnc
