/*
 * Moves values between the window's current settings and pens and the import dialog's fields. Open
 * fills the fields from the transfer area and gives empty pen values their opening defaults. The
 * setters turn typed display values into counts or indices, limited as the dialog limits them.
 * Apply writes the fields back into the area on OK; it does not write the mode, the mirror flags
 * or DrillPads.
 */
#include "import/ImportSettings.h"

#include <algorithm>
#include <cmath>

#include "core/DeviceKinds.h"
#include "core/Numbers.h"

namespace teska::imports {

namespace {

// Each count is 0.0075 mm: 133.333… per mm and 3386.666… per inch.
constexpr double kCountsPerMm = 1.0 / 0.0075;
constexpr double kCountsPerInch = 25.4 / 0.0075;

// A non-finite value becomes 0 and is then raised to low. Example: SetBlankX(250) in mm gives
// 33333.3 counts, limited to 27093.333 and rounded to 27093.
std::int16_t Counts(double value, double perUnit, double low, double high) {
  if (!std::isfinite(value)) value = 0;
  const double counts = std::clamp(value * perUnit, low, high);
  return static_cast<std::int16_t>(std::clamp(core::RoundHalfEven(counts), -32768.0, 32767.0));
}

// Rounded half to even and limited to 0..highest: 12 gives 9, 2.5 gives 2, and NaN gives 0.
std::int16_t Index(double value, int highest) {
  if (!std::isfinite(value)) return 0;
  return static_cast<std::int16_t>(std::clamp(core::RoundHalfEven(value), 0.0, double(highest)));
}

}  // namespace

std::vector<std::string> PlotterPenNames() {
  return {"1 Black", "2 Red", "3 Green", "4 Yellow", "5 Blue", "6 Red/V", "7 Aqua", "8 Orange"};
}

ImportSettings ImportSettings::Open(ImportMode mode, const cnc::CncTransferArea& area,
                                    std::vector<std::string> rowNames) {
  ImportSettings s;
  s.Mode = mode;
  const cnc::CncCurrentSettings& c = area.Settings;
  s.Metric = c.Metric != 0;
  s.PauseForToolchange = c.PauseForToolchange != 0;
  s.RobotLoad = c.RobotLoad != 0;
  s.BlankX = c.BlankX;
  s.BlankY = c.BlankY;
  s.LoadPointX = c.LoadPointX;
  s.LoadPointY = c.LoadPointY;
  // Only the HPGL mode falls back to the eight plotter pens; other modes opened with no names get
  // no rows.
  if (rowNames.empty() && mode == ImportMode::Hpgl) rowNames = PlotterPenNames();
  for (std::size_t i = 0; i < rowNames.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    ImportPenRow row;
    row.Name = rowNames[i];
    cnc::CncPen pen;
    // Rows past the area's pens start from a default-constructed pen.
    if (i < area.Pens.size()) pen = area.Pens[i];
    row.Height = pen.Height;
    row.Depth = pen.Depth;
    row.ToolSize = pen.ToolSize;
    row.Feed = pen.Feed;
    row.Speed = pen.Speed;
    // Gerber keeps a depth of 0 or -1; the other modes replace it with 400 counts.
    if (mode != ImportMode::Gerber && (row.Depth == 0 || row.Depth == -1)) row.Depth = kDefaultDepth;
    if (row.ToolSize == 0) {
      // DXF rows cycle through 1 to 6 mm, so row 7 gets 1 mm again; other rows get n mm. Example:
      // row 3 gives round(400.0) = 400 counts. Gerber keeps a tool size of 0.
      const int size = mode == ImportMode::Dxf ? (n - 1) % 6 + 1 : n;
      if (mode != ImportMode::Gerber)
        row.ToolSize = static_cast<std::int16_t>(core::RoundHalfEven(size * kCountsPerMm));
    }
    if (row.Feed == 0) row.Feed = kHighestFeed;
    if (row.Speed == 0) row.Speed = kHighestSpeed;
    s.Pens.push_back(row);
  }
  return s;
}

double ImportSettings::CountsPerUnit() const { return Metric ? kCountsPerMm : kCountsPerInch; }

void ImportSettings::SetBlankX(double v) { BlankX = Counts(v, CountsPerUnit(), 1, kMaxBlankX); }
void ImportSettings::SetBlankY(double v) { BlankY = Counts(v, CountsPerUnit(), 1, kMaxBlankY); }
void ImportSettings::SetLoadPointX(double v) { LoadPointX = Counts(v, CountsPerUnit(), 1, kMaxBlankX); }
void ImportSettings::SetLoadPointY(double v) { LoadPointY = Counts(v, CountsPerUnit(), 1, kMaxBlankY); }
// at throws std::out_of_range for a row past the grid, as in every row setter.
void ImportSettings::SetHeight(std::size_t row, double v) {
  Pens.at(row).Height = Counts(v, CountsPerUnit(), 0, kMaxHeight);
}
void ImportSettings::SetDepth(std::size_t row, double v) {
  Pens.at(row).Depth = Counts(v, CountsPerUnit(), 0, kMaxHeight);
}
void ImportSettings::SetToolSize(std::size_t row, double v) {
  Pens.at(row).ToolSize = Counts(v, CountsPerUnit(), 0, kMaxToolSize);
}
void ImportSettings::SetFeed(std::size_t row, double v) { Pens.at(row).Feed = Index(v, kHighestFeed); }
// Unlike SetFeed, the speed is not limited to 0..kHighestSpeed.
void ImportSettings::SetSpeed(std::size_t row, double v) {
  // Taken as typed, within the 16-bit word.
  Pens.at(row).Speed = std::isfinite(v)
                           ? static_cast<std::int16_t>(std::clamp(core::RoundHalfEven(v), -32768.0, 32767.0))
                           : std::int16_t{0};
}

void ImportSettings::Apply(cnc::CncTransferArea& area) const {
  cnc::CncCurrentSettings& c = area.Settings;
  c.Metric = Metric ? 1 : 0;
  c.PauseForToolchange = PauseForToolchange ? 1 : 0;
  c.RobotLoad = RobotLoad ? 1 : 0;
  c.BlankX = BlankX;
  c.BlankY = BlankY;
  c.LoadPointX = LoadPointX;
  c.LoadPointY = LoadPointY;
  // The pen table only grows, so pens past the dialog's rows keep their values. Each written pen
  // gets the default colour for its 1-based number.
  if (area.Pens.size() < Pens.size()) area.Pens.resize(Pens.size());
  for (std::size_t i = 0; i < Pens.size(); ++i) {
    cnc::CncPen& pen = area.Pens[i];
    pen.Height = Pens[i].Height;
    pen.Depth = Pens[i].Depth;
    pen.ToolSize = Pens[i].ToolSize;
    pen.Feed = Pens[i].Feed;
    pen.Speed = Pens[i].Speed;
    pen.Colour = cnc::DefaultPenColour(core::kind::kQuarnMill, static_cast<int>(i) + 1);
  }
}

}  // namespace teska::imports
