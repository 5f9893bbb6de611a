/*
 * Converts between a program's seven settings words and the ten-field settings that the dialogs
 * use. The four common words always map one to one. The three remaining words are read as the
 * lathe's depth of cut and stock size, or as the mill's robot-load fields, depending on the
 * machine kind. Any kind other than the lathe is treated as a mill.
 */
#include "cnc/CncTransferArea.h"

#include "core/DeviceKinds.h"

namespace teska::cnc {

void CncCurrentSettings::Fill(const CncSettings& s, std::int16_t machineKind) {
  Metric = s.Metric;
  PauseForToolchange = s.PauseForToolchange;
  BlankX = s.BlankX;
  BlankY = s.BlankY;
  // Only the three fields of this machine are overwritten. The other machine's fields keep their
  // previous values, so they survive a round trip through a window of the other kind.
  if (machineKind == core::kind::kQuarnLathe) {
    MaxDepthOfCut = s.MaxDepthOfCut();
    StockRadius = s.StockRadius();
    StockLength = s.StockLength();
  } else {
    RobotLoad = s.RobotLoad();
    LoadPointX = s.LoadPointX();
    LoadPointY = s.LoadPointY();
  }
}

// Starts from a default CncSettings and fills the shared words and this machine's three words
// through the accessors, which give assignable references.
CncSettings CncCurrentSettings::ProgramSettings(std::int16_t machineKind) const {
  CncSettings s;
  s.Metric = Metric;
  s.PauseForToolchange = PauseForToolchange;
  s.BlankX = BlankX;
  s.BlankY = BlankY;
  if (machineKind == core::kind::kQuarnLathe) {
    s.MaxDepthOfCut() = MaxDepthOfCut;
    s.StockRadius() = StockRadius;
    s.StockLength() = StockLength;
  } else {
    s.RobotLoad() = RobotLoad;
    s.LoadPointX() = LoadPointX;
    s.LoadPointY() = LoadPointY;
  }
  return s;
}

}  // namespace teska::cnc
