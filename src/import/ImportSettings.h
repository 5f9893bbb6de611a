// The fields of the import dialog as plain data: the mode, the options, the
// blank and load point, the mirror flags and the pen grid, with the limits
// and the defaults the dialog shows when it opens. Lengths are kept in counts;
// the setters that take a display value convert it from millimetres or inches
// by the Metric option, as typing into the dialog does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cnc/CncTransferArea.h"

namespace teska::imports {

// The four modes the dialog opens in.
enum class ImportMode { Hpgl = 0, NcDrill = 1, Gerber = 2, Dxf = 3 };

// The limits of the dialog's fields, in counts.
inline constexpr double kMaxBlankX = 27093.333;   // 203.2 mm
inline constexpr double kMaxBlankY = 13546.667;   // 101.6 mm
inline constexpr double kMaxHeight = 10000;       // Height and Depth
inline constexpr double kMaxToolSize = 1333.333;  // 10 mm
inline constexpr int kHighestFeed = 9;
inline constexpr int kHighestSpeed = 9;
// The depth a pen gets when it has none (3 mm).
inline constexpr std::int16_t kDefaultDepth = 400;

struct ImportPenRow {
  std::string Name;
  std::int16_t Height = 0;
  std::int16_t Depth = kDefaultDepth;
  std::int16_t ToolSize = 133;
  std::int16_t Feed = kHighestFeed;
  std::int16_t Speed = kHighestSpeed;
};

struct ImportSettings {
  ImportMode Mode = ImportMode::Hpgl;
  bool Metric = true;
  bool PauseForToolchange = true;
  bool RobotLoad = true;
  std::int16_t BlankX = 26667;
  std::int16_t BlankY = 13333;
  std::int16_t LoadPointX = 26667;
  std::int16_t LoadPointY = 0;
  bool MirrorX = false;  // "Mirror about X axis"
  bool MirrorY = false;  // "Mirror about Y axis"
  // Gerber: "Drill the pads (second pass)": the program centre-drills and
  // drills every pad; off, it follows the tracks and circles the pads.
  bool DrillPads = true;
  std::vector<ImportPenRow> Pens;

  // What the dialog shows when it opens in mode over the window's current
  // settings and pens (after "CopyD"): rowNames are the grid's rows (the
  // file's layers or tools; the eight plotter pens in the HPGL mode when
  // empty), each with its pen's values and the opening defaults.
  static ImportSettings Open(ImportMode mode, const cnc::CncTransferArea& area,
                             std::vector<std::string> rowNames = {});

  // The display unit's counts: 133.333... per mm or 3386.666... per inch.
  double CountsPerUnit() const;
  // Values as typed into the dialog, in its display unit, limited as it
  // limits them.
  void SetBlankX(double value);
  void SetBlankY(double value);
  void SetLoadPointX(double value);
  void SetLoadPointY(double value);
  void SetHeight(std::size_t row, double value);
  void SetDepth(std::size_t row, double value);
  void SetToolSize(std::size_t row, double value);
  void SetFeed(std::size_t row, double value);
  void SetSpeed(std::size_t row, double value);

  // OK: the fields become the current settings and the pen table.
  void Apply(cnc::CncTransferArea& area) const;
};

// The eight plotter pens of the HPGL mode.
std::vector<std::string> PlotterPenNames();

}  // namespace teska::imports
