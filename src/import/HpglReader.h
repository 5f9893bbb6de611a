// The HP-GL plot reader: turns a plot into moves of the import move list.
// Pen-down strokes become feed moves at the depth of the pen that draws them,
// pen-up strokes rapid moves at travel height, circles and arcs arc moves
// whose centres the mill's drawing table resolves. Plotter units are taken
// as machine counts one for one (scaled by SC/IP where the plot asks).
//
// Every command ends up in the import report: converted (counted by kind),
// approximated or skipped (with its line, or its command number in a file
// without line breaks). Commands that would draw and are not understood end
// the import with "Don't understand XY" and "Please send copy of HPGL file".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cnc/CncProgram.h"
#include "import/ImportMove.h"

namespace teska::imports {

// The importer's name (progress window, dialog caption).
inline constexpr std::string_view kHpglPostprocessor = "HPGL Postprocessor";
// The plotter's pens; pen n (1..8) is Pens[n - 1].
inline constexpr int kHpglPens = 8;
// The pen names of the import dialog's rows.
inline constexpr std::string_view kHpglPenNames[kHpglPens] = {"1 Black", "2 Red",   "3 Green", "4 Yellow",
                                                              "5 Blue",  "6 Red/V", "7 Aqua",  "8 Orange"};
// How much of the text the start command "IN" is looked for in.
inline constexpr std::size_t kHpglStartWindow = 4096;

struct HpglOptions {
  // Lathe: the plot is a profile (a first G25 move was emitted by the
  // pipeline's start); pens are not selected and Z follows only PU.
  bool Lathe = false;
  // The pens of the import dialog (mill): PD and arcs cut at the Depth of
  // the current pen. A pen not in the table cuts at no given depth.
  std::vector<cnc::CncPen> Pens;
  // Progress is reported after this many commands (and at the end).
  long long ProgressEvery = 16384;
};

// What the lathe's finish does with an HPGL profile: it is always scaled
// to the object size (BlankX by BlankY after the lathe dialog), with both
// mirror flags off.
struct HpglLatheFinish {
  bool ScaleToFit = true;
  bool MirrorX = false;
  bool MirrorY = false;
};

// Reads the plot into target. False when the import ends without a result:
// failure holds the message ("Don't understand " + mnemonic + line break +
// "Please send copy of HPGL file"), or is empty when the target refused a
// move (the pipeline has its own message then). A text without a start
// command "IN" in its first kHpglStartWindow characters reads as nothing
// (true, no moves, a report entry).
bool ReadHpgl(std::string_view text, const HpglOptions& options, ImportTarget& target, std::string& failure);

// The lathe HPGL dialog as data: the blank and the object the profile is
// scaled to, in counts, shown in millimetres "#0.0".
inline constexpr std::string_view kHpglLatheCaption = "HPGL - Postprocessor";
inline constexpr std::string_view kHpglLatheBlankFrame = "Dimensions of Blank";
inline constexpr std::string_view kHpglLatheObjectFrame = "Dimensions of Object";
struct HpglLatheSizes {
  static constexpr double kMinimum = 5 * 400.0 / 3.0;   // 5 mm
  static constexpr double kDefaultStockRadius = 2000;   // 15 mm
  static constexpr double kDefaultStockLength = 8800;   // 66 mm
  static constexpr double kObjectMargin = 400.0 / 3.0;  // 1 mm

  double BlankRadius = kDefaultStockRadius;
  double BlankLength = kDefaultStockLength;
  double ObjectRadius = kDefaultStockRadius - kObjectMargin;
  double ObjectLength = kDefaultStockLength - kObjectMargin;

  // The dialog opening on the program's settings: a stock radius or length
  // of 0 takes its default; the object starts 1 mm smaller each way.
  static HpglLatheSizes Open(const cnc::CncSettings& settings);
  // The limits applied when a field is left or OK is pressed: every value at
  // least 5 mm, the blank within the lathe's calibrated travel (counts), the
  // object within the blank.
  void Limit(double maxRadius, double maxLength);
  // OK: StockRadius and StockLength take the blank, BlankY and BlankX the
  // object's radius and length (the box the profile is scaled to).
  void Apply(cnc::CncSettings& settings) const;
  // A field's value as shown ("#0.0" millimetres) and as typed.
  static std::string Text(double counts);
  static double FromText(std::string_view millimetres);
};

}  // namespace teska::imports
