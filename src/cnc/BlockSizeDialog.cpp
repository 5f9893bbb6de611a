/*
 * Edits the mill blank's X and Y sizes, kept in the settings as 16-bit counts, through two texts
 * shown in the settings' unit. Leaving a text converts it to counts, limits and rounds it, then
 * rewrites both the text and its shown copy.
 */
#include "cnc/BlockSizeDialog.h"

#include <algorithm>
#include <cmath>

#include "cnc/CncTransferArea.h"
#include "core/Numbers.h"

namespace teska::cnc {

namespace {

// At 0.0075 mm per count, a millimetre is 400/3 counts and an inch (25.4 mm) is 10160/3.
constexpr double kCountsPerMillimetre = 400.0 / 3.0;
constexpr double kCountsPerInch = 10160.0 / 3.0;
constexpr double kMillimetresPerCount = 0.0075;
constexpr double kInchesPerCount = 0.0002952755905511811;

// NaN becomes 0 and is then raised to the minimum. For example, "10" mm gives 1333.33 counts,
// rounds half-even to 1333, and shows again as "10.00".
std::int16_t Limited(double counts, double most) {
  if (std::isnan(counts)) counts = 0.0;
  return static_cast<std::int16_t>(core::RoundHalfEven(std::clamp(counts, kMinBlankSize, most)));
}

}  // namespace

BlockSizeDialog::BlockSizeDialog(CncCurrentSettings& settings) : m_settings(&settings) { ShowSizes(); }

bool BlockSizeDialog::Metric() const { return m_settings->Metric != 0; }

void BlockSizeDialog::SetMetric(bool metric) {
  m_settings->Metric = metric ? 1 : 0;
  ShowSizes();
}

std::string BlockSizeDialog::Format(double counts) const {
  return Metric() ? core::FormatNumber(counts * kMillimetresPerCount, "##0.00")
                  : core::FormatNumber(counts * kInchesPerCount, "#0.000");
}

double BlockSizeDialog::Counts(const std::string& text) const {
  return core::Val(text) * (Metric() ? kCountsPerMillimetre : kCountsPerInch);
}

void BlockSizeDialog::ShowSizes() {
  XText = m_shownX = Format(m_settings->BlankX);
  YText = m_shownY = Format(m_settings->BlankY);
}

void BlockSizeDialog::LeaveX() {
  // An unchanged text is skipped. In inches, 1333 counts show as "0.394", which would convert back
  // to 1334.
  if (XText == m_shownX) return;
  m_settings->BlankX = Limited(Counts(XText), kMaxBlankX);
  XText = m_shownX = Format(m_settings->BlankX);
}

void BlockSizeDialog::LeaveY() {
  if (YText == m_shownY) return;
  m_settings->BlankY = Limited(Counts(YText), kMaxBlankY);
  YText = m_shownY = Format(m_settings->BlankY);
}

void BlockSizeDialog::Accept() {
  LeaveX();
  LeaveY();
}

}  // namespace teska::cnc
