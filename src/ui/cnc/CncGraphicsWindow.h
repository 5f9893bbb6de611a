// What the mill's and the lathe's graphical execution windows share: the
// window's model, which takes "Exe" from the window command channel, and the
// hooks both take from the desktop.
#pragma once

#include <functional>
#include <string_view>

#include "core/WindowModel.h"

namespace teska::core {
class Prompts;
class Workcell;
}  // namespace teska::core
namespace teska::cnc {
class CncProgramEditor;
}

namespace teska::ui {

class TickGate;

class CncGraphicsWindow : public core::WindowModel {
 public:
  CncGraphicsWindow() : core::WindowModel(core::WindowKind::CncGraphics) {}
  std::function<void()> Exe;
  void RunCommand(std::string_view word) override {
    if (core::SameWord(word, "Exe") && Exe) Exe();
  }
};

// What a graphical execution window needs from the desktop.
struct CncGraphicsHooks {
  core::Workcell* Cell = nullptr;
  core::Prompts* Prompts = nullptr;
  TickGate* Gate = nullptr;
  // Shows the program window's current row, with whole rows or single cells
  // highlighted.
  std::function<void(cnc::CncProgramEditor& program, bool wholeRows)> ShowGrid;
  // Brings the program window and then this one to the top without
  // activating them.
  std::function<void(cnc::CncProgramEditor& program)> Raise;
  // Unloads the window (once the current event is over).
  std::function<void()> Close;
  std::function<void()> CaptionChanged;
};

}  // namespace teska::ui
