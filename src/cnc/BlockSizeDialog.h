// The "Block Size" dialog without its window: the mill blank's X and Y sizes
// and the unit of the current CNC settings, shown in millimetres ("##0.00") or
// inches ("#0.000") and kept to the sizes the mill can hold.
#pragma once

#include <string>

namespace teska::cnc {

struct CncCurrentSettings;

// Blank limits in counts: 10 mm .. 203.2 mm across, 10 mm .. 101.6 mm deep.
inline constexpr double kMinBlankSize = 4000.0 / 3.0;
inline constexpr double kMaxBlankX = 81280.0 / 3.0;
inline constexpr double kMaxBlankY = 40640.0 / 3.0;

class BlockSizeDialog {
 public:
  // The texts show the settings' sizes in the settings' unit.
  explicit BlockSizeDialog(CncCurrentSettings& settings);

  std::string XText;
  std::string YText;

  bool Metric() const;
  // "Metric": the settings take the unit and both texts are shown in it.
  void SetMetric(bool metric);
  // Leaving a text: the size is limited, rounded into the settings and the
  // text rewritten from it. A text left as it was shown keeps the size, which
  // three decimals of an inch would otherwise move by a count or two.
  void LeaveX();
  void LeaveY();
  // "OK": both texts are applied.
  void Accept();

 private:
  void ShowSizes();
  std::string Format(double counts) const;
  double Counts(const std::string& text) const;

  CncCurrentSettings* m_settings;
  std::string m_shownX;
  std::string m_shownY;
};

}  // namespace teska::cnc
