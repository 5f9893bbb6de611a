// The lathe's Thread Wizard without its window: the table of standard threads,
// the texts of the dialog in millimetres or inches with the limits applied as
// the user leaves each text, and the G33 block it hands to a CNC window.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "cnc/CncProgram.h"

namespace teska::core {
class WindowModel;
}

namespace teska::cnc {

struct CncTransferArea;
struct CncCurrentSettings;

// One standard thread; radius, pitch and depth in machine counts.
struct ThreadRow {
  std::string_view Name;
  std::int16_t Radius;
  std::int16_t Pitch;
  std::int16_t Depth;
};

// The 30 threads: metric rows 0..18, BSP rows 19..25, BA rows 26..29.
std::span<const ThreadRow> ThreadTable();
// Only the metric threads let the user choose another pitch.
inline constexpr int kLastMetricThread = 18;

// Pitch limits in counts (0.1 mm and 3.5 mm) and the longest thread (76.2 mm).
inline constexpr double kMinThreadPitch = 40.0 / 3.0;
inline constexpr double kMaxThreadPitch = 1400.0 / 3.0;
inline constexpr double kMaxThreadLength = 10160.0;

// The thread depth in counts (unrounded) of a pitch in counts: the height of a
// 60 degree thread form times 17/24.
double ThreadDepth(double pitch);

class ThreadWizard {
 public:
  // "Metric" starts from the current settings, which follow the box.
  explicit ThreadWizard(CncCurrentSettings& settings);

  int Row() const { return m_row; }
  // Choosing a row shows its radius, its pitch and the depth of that pitch.
  void ChooseRow(int row);
  const ThreadRow& Thread() const;
  bool PitchEnabled() const { return m_row <= kLastMetricThread; }

  bool Metric() const { return m_metric; }
  // Shows radius, pitch and depth again in the new unit and converts the length.
  void SetMetric(bool metric);
  // Counts to the current display unit.
  double Scale() const;

  std::string RadiusText() const;
  std::string DepthText() const;
  // The two texts the user types into.
  std::string PitchText;
  std::string LengthText;

  // Leaving the pitch text: the pitch is kept to 0.1..3.5 mm (the text is
  // rewritten then) and the depth follows it. A text left as it was shown
  // keeps the pitch: read back from three decimals of an inch it would move
  // the table's pitch and name it in the comment.
  void LeavePitch();
  // Leaving the length text: at least the pitch, at most 76.2 mm.
  void LeaveLength();

  std::int16_t PitchCounts() const { return m_pitch; }
  // The block "OK" makes, and its comment: the thread's name, with the pitch
  // when the user changed it ("M10 x 1.3").
  CncBlock MakeBlock();
  std::string Comment() const;
  // "OK": the block goes through the transfer area into the target window
  // ("Paste", at its current row), and the area is emptied again.
  void Accept(CncTransferArea& area, core::WindowModel& target);

 private:
  std::string Format(double counts) const;
  double LengthCounts() const;

  CncCurrentSettings* m_settings;
  int m_row = 0;
  bool m_metric = true;
  std::int16_t m_pitch = 0;
  std::string m_shownPitch;
};

}  // namespace teska::cnc
