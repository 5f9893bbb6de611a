/*
 * Keeps the state behind the lathe's thread dialog. A chosen table row sets the pitch, and the
 * user's pitch and length texts are read back in machine counts through the current unit's scale
 * and kept to their limits. Formatted texts are shown in millimetres or inches. MakeBlock builds a
 * G33 block from the row's radius, the length, the pitch and a depth computed from that pitch, and
 * Accept passes the block through the transfer area as a "Paste" command.
 */
#include "cnc/ThreadWizard.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "cnc/CncTransferArea.h"
#include "core/Numbers.h"
#include "core/Text.h"
#include "core/WindowCommands.h"

namespace teska::cnc {

namespace {

// Values are in counts. M10's pitch of 200 counts × 0.0075 gives 1.5 mm, and its radius of 667 is
// shown as "5.00".
constexpr std::array<ThreadRow, 30> kThreads{{
    {"M4", 267, 93, 57},          {"M4.5", 300, 100, 61},      {"M5", 333, 107, 66},
    {"M6", 400, 133, 82},         {"M7", 467, 133, 82},        {"M8", 533, 167, 102},
    {"M10", 667, 200, 123},       {"M10 Fine", 667, 100, 61},  {"M12", 800, 233, 143},
    {"M12 Fine", 800, 133, 82},   {"M14", 933, 267, 164},      {"M15 Fine", 1000, 133, 82},
    {"M16", 1067, 267, 164},      {"M17 Fine", 1133, 133, 82}, {"M18", 1200, 333, 204},
    {"M20", 1333, 333, 204},      {"M20 Fine", 1333, 133, 82}, {"M25 Fine", 1667, 200, 123},
    {"M30 Fine", 2000, 200, 123}, {"1/8 BSP", 649, 121, 74},   {"1/4 BSP", 877, 178, 109},
    {"3/8 BSP", 1111, 178, 109},  {"1/2 BSP", 1397, 242, 148}, {"5/8 BSP", 1527, 242, 148},
    {"3/4 BSP", 1763, 242, 148},  {"7/8 BSP", 2013, 242, 148}, {"0BA", 400, 133, 82},
    {"1BA", 353, 120, 74},        {"2BA", 313, 108, 66},       {"3BA", 273, 97, 60},
}};

// 60 degrees and 17/24, as the depth has always been computed.
constexpr double kFlankAngle = 1.0471976666666667;
constexpr double kDepthFactor = 0.7083333333333334;

}  // namespace

std::span<const ThreadRow> ThreadTable() { return kThreads; }

// For M10, tan 60° × 100 × 17/24 ≈ 122.7, which rounds to the table's 123. The depth always
// follows the current pitch and is not read from the table.
double ThreadDepth(double pitch) { return std::tan(kFlankAngle) * (pitch / 2.0) * kDepthFactor; }

ThreadWizard::ThreadWizard(CncCurrentSettings& settings)
    : m_settings(&settings), m_metric(settings.Metric != 0) {
  // m_metric has already been set from the settings, so the first texts come out in the right
  // unit.
  ChooseRow(0);
}

const ThreadRow& ThreadWizard::Thread() const { return kThreads[static_cast<std::size_t>(m_row)]; }

double ThreadWizard::Scale() const {
  // The exact scales: the blocks' own are 32-bit and would shift a limit.
  return m_metric ? 0.0075 : 0.0002952755905511811;
}

std::string ThreadWizard::Format(double counts) const {
  return core::FormatNumber(counts * Scale(), m_metric ? "0.00" : "0.000");
}

void ThreadWizard::ChooseRow(int row) {
  // An out-of-range row is pulled to 0 or 29. Setting both texts equal means LeavePitch treats the
  // pitch as unchanged.
  m_row = std::clamp(row, 0, static_cast<int>(kThreads.size()) - 1);
  m_pitch = Thread().Pitch;
  PitchText = m_shownPitch = Format(m_pitch);
}

std::string ThreadWizard::RadiusText() const { return Format(Thread().Radius); }

std::string ThreadWizard::DepthText() const { return Format(ThreadDepth(m_pitch)); }

void ThreadWizard::SetMetric(bool metric) {
  if (metric == m_metric) return;
  // The length is read in the old unit before m_metric changes, because LengthCounts uses Scale.
  // An empty length text stays empty.
  const bool hadLength = !core::Trim(LengthText).empty();
  const double length = LengthCounts();
  m_metric = metric;
  m_settings->Metric = metric ? 1 : 0;
  PitchText = m_shownPitch = Format(m_pitch);
  if (hadLength) LengthText = Format(length);
}

void ThreadWizard::LeavePitch() {
  if (PitchText == m_shownPitch) return;
  // Text that is not a number counts as 0 and is then lifted to the minimum pitch, with the text
  // rewritten.
  double value = core::Val(PitchText) / Scale();
  if (std::isnan(value)) value = 0.0;
  // For example, "5" in millimetres is 666.7 counts. It is clamped to 466.7, the text becomes
  // "3.50" and the pitch rounds to 467.
  const double limited = std::clamp(value, kMinThreadPitch, kMaxThreadPitch);
  if (limited != value) PitchText = Format(limited);
  m_shownPitch = PitchText;
  m_pitch = static_cast<std::int16_t>(core::RoundHalfEven(limited));
}

double ThreadWizard::LengthCounts() const {
  const double length = core::Val(LengthText) / Scale();
  return std::isnan(length) ? 0.0 : length;
}

void ThreadWizard::LeaveLength() {
  const double length = LengthCounts();
  // This rewrites the text only when the value is out of range. Text that is not a number reads as
  // 0 and becomes the pitch.
  if (length < m_pitch) {
    LengthText = Format(m_pitch);
  } else if (length > kMaxThreadLength) {
    LengthText = Format(kMaxThreadLength);
  }
}

std::string ThreadWizard::Comment() const {
  std::string name(Thread().Name);
  if (m_pitch == Thread().Pitch) return name;
  return name + " x " + core::FormatNumber(m_pitch * Scale(), "0.0");
}

CncBlock ThreadWizard::MakeBlock() {
  LeaveLength();
  CncBlock b;
  b.G = 33;
  b.X = Thread().Radius;
  // The length text has just been kept to pitch..10160 counts.
  const double length = std::clamp(LengthCounts(), static_cast<double>(m_pitch), kMaxThreadLength);
  b.Z = static_cast<std::int16_t>(core::RoundHalfEven(length));
  b.I = static_cast<std::int16_t>(core::RoundHalfEven(ThreadDepth(m_pitch)));
  b.K = m_pitch;
  b.UnitScale = m_metric ? kMillimetreScale : kInchScale;
  return b;
}

void ThreadWizard::Accept(CncTransferArea& area, core::WindowModel& target) {
  CncBlock b = MakeBlock();
  // Points at the comment in slot 1. Slot 0 of the comments stays empty.
  b.CommentIndex = 1;
  area.Blocks.assign(1, b);
  area.Comments = {std::string(), Comment()};
  core::SendWindowCommand(target, "Paste");
  // After the command is sent, the area goes back to no blocks and a single empty comment.
  area.Blocks.clear();
  area.Comments.assign(1, std::string());
}

}  // namespace teska::cnc
