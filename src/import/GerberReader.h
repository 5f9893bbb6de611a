// The Gerber photoplot reader (mill): tracks drawn with apertures and pads
// flashed become a part program in two ways. The direct conversion follows
// every track at the cutting depth and circles every pad with the diameter of
// its aperture; the drilling conversion centre-drills and drills every pad.
//
// Coordinates are read as the file declares them (%FS format and zero
// omission, %MO units, or G70/G71); a file that declares nothing is read as
// whole thousandths of an inch, and the report says so. Parameter blocks,
// G04 comments and codes that draw nothing are passed over with a report
// entry each, never read as coordinates or aperture numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cnc/CncProgram.h"
#include "import/ImportMove.h"

namespace teska::imports {

inline constexpr std::string_view kGerberPostprocessor = "Gerber Postprocessor";
// The two rows before the aperture rows.
inline constexpr std::string_view kGerberOutlineRow = "Outline";
inline constexpr std::string_view kGerberDrillRow = "Drill";
// The largest aperture number taken; larger ones index nothing.
inline constexpr int kGerberMaxAperture = 9999;
// An aperture row's ToolSize when the file gives no size (0.035 inch).
inline constexpr std::int16_t kGerberDefaultAperture = 119;

// How the numbers of a PCB file are turned into lengths: the units and the
// digit format as the file declares them (Gerber %FS/%MO, Excellon
// INCH/METRIC). Undeclared: whole thousandths of an inch.
struct PcbCoordinates {
  bool UnitsDeclared = false;
  bool Metric = false;
  bool FormatDeclared = false;
  int Integers = 2;
  int Decimals = 3;
  // The digits are read from the left (trailing zeros omitted: Gerber "T",
  // Excellon "LZ"), else from the right.
  bool FromLeft = false;

  double PerUnit() const { return Metric ? 400.0 / 3.0 : 25.4 / 0.0075; }
  // Counts of a number as written: its digits (without sign and point), how
  // many digits it has, whether it has a decimal point and its value as read.
  double Counts(std::int64_t digits, int digitCount, bool point, double value, bool negative) const;
  // "mm" or "inch" when declared, else "assumed inch".
  std::string UnitsText() const;
};

struct GerberAperture {
  int D = 0;
  std::int16_t Size = 0;  // counts; 0 when the file defines no size
};

// The aperture list: the distinct D numbers of 10 and above that select an
// aperture at the start of a line (also after G54) or that a %ADD block
// defines, in ascending order, with the size each definition gives
// (circle diameter, or the first dimension of other shapes).
std::vector<GerberAperture> GerberApertureList(std::string_view text);
// The dialog's rows: "Outline", "Drill", then "D10", "D11", ... ("#00").
std::vector<std::string> GerberRowNames(const std::vector<GerberAperture>& apertures);
// The pens when the dialog opens: the Outline row 400 counts deep with a
// 27-count tool, the Drill row 667 deep with a 107-count tool, both feed 6
// and speed 9; one row per aperture with its size (119 where the file gives
// none and the pen has none).
void GerberOpeningPens(std::vector<cnc::CncPen>& pens, const std::vector<GerberAperture>& apertures);
// After the dialog: aperture rows have no depth of their own and cut at the
// Outline row's height, depth, feed and speed.
void GerberCuttingPens(std::vector<cnc::CncPen>& pens);

struct GerberOptions {
  // Outline, Drill, then the aperture rows.
  std::vector<cnc::CncPen> Pens;
  std::vector<GerberAperture> Apertures;
  // The file's Y is mirrored about the blank's depth.
  std::int32_t BlankY = 13333;
  long long ProgressEvery = 65536;
};

// Stage 1: tracks at the Outline row's depth, every pad circled with its
// aperture row's ToolSize. False only when the target refused a move.
bool ReadGerberTracks(std::string_view text, const GerberOptions& options, ImportTarget& target);
// Stage 2: every pad centre-drilled with the Outline row, then drilled with
// the Drill row, at positions snapped to 2.5-thousandth-inch steps.
bool ReadGerberHoles(std::string_view text, const GerberOptions& options, ImportTarget& target);

}  // namespace teska::imports
