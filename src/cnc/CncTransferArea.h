// The areas through which CNC windows exchange programs with the simulators,
// compilers, wizards and importers: the block transfer area ("Copy", "Get",
// "Paste", "Append") and the pen table with the current settings ("CopyD",
// "GetD"). There is one per running program, shared by every CNC window: the
// application keeps it beside the workcell and cnc::RegisterWindows hands it to
// each editor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cnc/CncProgram.h"

namespace teska::cnc {

// The ten settings words the settings dialogs work on, filled from a window's
// seven words and taken back into them; the words a machine does not have keep
// their values.
struct CncCurrentSettings {
  std::int16_t Metric = 1;
  std::int16_t PauseForToolchange = 1;
  std::int16_t BlankX = 26667;
  std::int16_t BlankY = 13333;
  std::int16_t RobotLoad = 1;
  std::int16_t LoadPointX = 26667;
  std::int16_t LoadPointY = 0;
  std::int16_t StockRadius = 2000;
  std::int16_t StockLength = 8000;
  std::int16_t MaxDepthOfCut = 67;

  void Fill(const CncSettings& settings, std::int16_t machineKind);
  CncSettings ProgramSettings(std::int16_t machineKind) const;

  bool operator==(const CncCurrentSettings&) const = default;
};

struct CncTransferArea {
  // The block transfer area, with its own comment list (element 0 empty).
  std::vector<CncBlock> Blocks;
  std::vector<std::string> Comments{std::string()};
  // The program-wide pen table and current settings.
  std::vector<CncPen> Pens;
  CncCurrentSettings Settings;
  // The block clipboard of the Edit menu: copies of the selected blocks, each
  // with its comment text.
  std::vector<CncBlock> ClipboardBlocks;
  std::vector<std::string> ClipboardComments;
};

}  // namespace teska::cnc
