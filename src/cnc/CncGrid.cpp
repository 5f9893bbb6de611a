/*
 * Maps grid columns to block fields and converts between the stored 16-bit counts and the text a
 * cell shows. GridColumns gives the column order for a machine kind and ColumnCaption the letter
 * before each value. BlockCellText multiplies a field by its block's UnitScale to format it, and
 * EnterBlockCell divides entered lengths by that same scale and rounds half-even into the int16
 * range. Both read the scale stored in the block, so RecomputeUnitScales has to run whenever G70
 * or G71 blocks or the row order change.
 */
#include "cnc/CncGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/DeviceKinds.h"
#include "core/Numbers.h"
#include "core/Text.h"

namespace teska::cnc {

namespace {

bool IsOneOf(std::int16_t g, std::initializer_list<int> codes) {
  return std::find(codes.begin(), codes.end(), g) != codes.end();
}

// An X, Y or Z that holds the whole-number parameter of its G code.
bool IsParameter(const CncBlock& b, CncColumn column, bool lathe) {
  switch (column) {
    case CncColumn::X:
      // Only the mill treats a G98 X as a parameter, and only the mill has parameter Y and Z.
      return lathe ? IsOneOf(b.G, {28, 38, 39, 65, 73}) : IsOneOf(b.G, {28, 38, 39, 65, 73, 98});
    case CncColumn::Y: return !lathe && IsOneOf(b.G, {38, 39, 98});
    case CncColumn::Z: return !lathe && b.G == 98;
    default: return false;
  }
}

std::int16_t& Field(CncBlock& b, CncColumn column) {
  switch (column) {
    case CncColumn::G: return b.G;
    case CncColumn::X: return b.X;
    case CncColumn::Y: return b.Y;
    case CncColumn::Z: return b.Z;
    case CncColumn::I: return b.I;
    case CncColumn::J: return b.J;
    case CncColumn::K: return b.K;
    case CncColumn::F: return b.F;
    case CncColumn::S: return b.S;
    case CncColumn::T: return b.T;
    case CncColumn::D: return b.D;
    case CncColumn::M: return b.M;
    default: break;
  }
  // Columns without a field return a static value reset to kEmpty on each call, so reading gives
  // empty and writing changes no block.
  static std::int16_t none;
  none = kEmpty;
  return none;
}

std::int16_t FieldOf(const CncBlock& b, CncColumn column) { return Field(const_cast<CncBlock&>(b), column); }

bool IsLength(CncColumn column, bool lathe) {
  switch (column) {
    case CncColumn::X:
    case CncColumn::Y:
    case CncColumn::Z:
    case CncColumn::I:
    case CncColumn::J:
    case CncColumn::K: return true;
    // A mill T is a length converted by the unit scale; a lathe T is a plain number.
    case CncColumn::T: return !lathe;
    default: return false;
  }
}

// A count times its 32-bit scale, as the single-precision value the display
// formats: to seven significant digits, so 1066 counts show 8.00 mm, not 7.99.
double Scaled(std::int16_t v, float scale) {
  return core::Val(
      core::FormatC(static_cast<double>(static_cast<float>(v) * scale), std::chars_format::general, 7));
}

std::int16_t Clamped(double v) {
  // Clamping before rounding makes out-of-range entries stop at the int16 limits instead of
  // wrapping.
  return static_cast<std::int16_t>(core::RoundHalfEven(std::clamp(v, -32768.0, 32767.0)));
}

}  // namespace

const std::vector<CncColumn>& GridColumns(std::int16_t machineKind) {
  using C = CncColumn;
  static const std::vector<CncColumn> kMill = {C::N, C::G, C::X, C::Y, C::Z, C::I,      C::J,
                                               C::F, C::S, C::T, C::D, C::M, C::Comment};
  static const std::vector<CncColumn> kLathe = {C::N, C::G, C::X, C::Z, C::I, C::K,
                                                C::F, C::S, C::T, C::D, C::M, C::Comment};
  // Any kind but the lathe gets the mill layout.
  return machineKind == core::kind::kQuarnLathe ? kLathe : kMill;
}

std::string ColumnCaption(CncColumn column) {
  static const char* const kCaptions[] = {"N", "G", "X", "Y", "Z", "I", "J",
                                          "K", "F", "S", "T", "D", "M", ";"};
  // The caption is indexed by the enum's value, so this array must keep CncColumn's declaration
  // order.
  return kCaptions[static_cast<int>(column)];
}

std::string BlockCellText(const CncBlock& b, CncColumn column, bool lathe) {
  if (column == CncColumn::N || column == CncColumn::Comment) return {};
  const std::int16_t v = FieldOf(b, column);
  if (v == kEmpty) return {};
  const bool homeable = column == CncColumn::X || column == CncColumn::Y || column == CncColumn::Z;
  // Only X, Y and Z can hold the Home marker.
  if (homeable && v == kHome) return "Home";
  const double scaled = Scaled(v, b.UnitScale);
  switch (column) {
    case CncColumn::G:
    // G and M show at least two digits: 1 shows as 01.
    case CncColumn::M: return core::FormatNumber(v, "00");
    case CncColumn::X:
    case CncColumn::Y:
    // A parameter X, Y or Z shows as a whole number, any other as a length with two decimals.
    case CncColumn::Z: return core::FormatNumber(scaled, IsParameter(b, column, lathe) ? "##0" : "##0.00");
    case CncColumn::I:
    case CncColumn::J:
    case CncColumn::K: return core::FormatNumber(scaled, "##0.00");
    case CncColumn::F: return core::FormatNumber(v, "#0");
    case CncColumn::S: return core::FormatNumber(v, "0");
    case CncColumn::T: return lathe ? core::FormatNumber(v, "##0") : core::FormatNumber(scaled, "#0.00");
    case CncColumn::D: return core::FormatNumber(v, "##0");
    default: return {};
  }
}

void EnterBlockCell(CncBlock& b, CncColumn column, std::string_view text, bool lathe) {
  if (column == CncColumn::N || column == CncColumn::Comment) return;
  // The lathe scale is fixed first so the division below never uses an unset scale.
  if (lathe && b.UnitScale != kMillimetreScale && b.UnitScale != kInchScale) b.UnitScale = kMillimetreScale;
  std::int16_t& field = Field(b, column);
  const bool numeric = core::IsNumeric(text);
  if (!numeric) {
    const std::string_view t = core::Trim(text);
    // Only lathe X and Z turn text starting with H into Home; any other non-numeric text, blank
    // included, empties the field.
    const bool home = lathe && (column == CncColumn::X || column == CncColumn::Z) && !t.empty() &&
                      (t.front() == 'H' || t.front() == 'h');
    field = home ? kHome : kEmpty;
    return;
  }
  double v = core::Val(text);
  // Lengths are divided by the block's scale into counts: under millimetres 8 becomes the 1066
  // counts that the tool limit below names.
  if (IsLength(column, lathe)) v /= static_cast<double>(b.UnitScale);
  // A mill tool is 0.075 mm to 8 mm: 10 to 1066 counts.
  if (column == CncColumn::T && !lathe) v = std::clamp(v, 10.0, 1066.0);
  field = Clamped(v);
}

void RecomputeUnitScales(std::vector<CncBlock>& blocks) {
  // Each block gets the scale in force at itself, so a G70 block already counts in inches.
  float scale = kMillimetreScale;
  for (CncBlock& b : blocks) {
    if (b.G == 70) scale = kInchScale;
    if (b.G == 71) scale = kMillimetreScale;
    b.UnitScale = scale;
  }
}

CncBlock EmptyBlock() { return CncBlock{}; }

}  // namespace teska::cnc
