// The control panel of a mill or lathe: the live block number and slide
// positions, jogging the slides, the jog feed, the spindle speed and (lathe)
// the active tool, vice or chuck, the mill's swarf blaster, pause, continue
// and abort, and the service settings (backlash, spindle speed, the mill's
// hard home and datum, the lathe's tool offsets, the identity).
//
// A jog moves a slide only while its button is held: it stops on release,
// when the panel loses the focus or closes, when another modal window opens,
// when the machine goes offline, and when the panel's own watch hears nothing
// from the held button for kJogSilenceMs.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hardware/RobotStatus.h"

namespace teska::core {
class Clock;
class IniFile;
class MachineDriver;
class Prompts;
class Workcell;
struct LatheRecord;
}  // namespace teska::core
namespace teska::hardware {
class IoLayer;
}

namespace teska::cnc {

// Why a jog stopped.
enum class PanelJogStop { Released, FocusLost, Closed, ModalWindow, Offline, Silence };

class CncPanel {
 public:
  static constexpr int kTickMs = 500;
  static constexpr int kJogSilenceMs = 500;
  static constexpr int kHoldTicks = 10;

  struct Services {
    hardware::IoLayer* Io = nullptr;
    core::MachineDriver* Driver = nullptr;
    core::Prompts* Prompts = nullptr;
    core::Clock* Clock = nullptr;
    core::IniFile* Ini = nullptr;
  };

  // The panel of CncMachines[cncSlot].
  CncPanel(core::Workcell& cell, int cncSlot, Services services);
  ~CncPanel();

  bool IsLathe() const { return m_lathe; }
  std::string DeviceName() const;
  std::string Caption() const { return DeviceName() + " Control Panel"; }
  int Device() const { return m_device; }

  // Opening: the lathe record read, Metric ticked, feed item 7 chosen (and
  // sent), the spindle and tool lists filled and selected from the status.
  void Open();
  // The 500 ms tick; false when the machine reads as not connected (the
  // message was shown and the panel must close).
  bool Tick();
  // The panel closes: a running jog stops.
  void Close();

  // --- Status grid --------------------------------------------------------------
  // Block, X, Y, Z (mill) or block, X, Z (lathe).
  const std::vector<std::string>& StatusTexts() const { return m_texts; }
  bool ProgramFrameEnabled() const { return m_programFrame; }
  bool PauseEnabled() const { return m_pause; }
  bool ContinueEnabled() const { return m_continue; }
  bool AbortEnabled() const { return m_abort; }
  bool PowerOnShown() const { return m_powerOn; }

  // --- Lists ----------------------------------------------------------------------
  std::vector<std::string> FeedItems() const;
  int FeedIndex() const { return m_feed; }
  void ChooseFeed(int index);
  std::vector<std::string> SpindleItems() const;
  std::optional<int> SpindleIndex() const { return m_spindle; }
  bool SpindleListEnabled() const { return m_spindleEnabled; }
  void ChooseSpindle(int index);
  static std::vector<std::string> ToolItems();
  std::optional<int> ToolIndex() const { return m_tool; }
  void ChooseTool(int index);
  bool DirectionEnabled() const { return m_direction; }
  bool Metric() const;
  void SetMetric(bool metric);

  // --- Buttons --------------------------------------------------------------------
  enum class Button {
    Open,
    Closed,
    BlasterOff,
    BlasterOn,
    Clockwise,
    CounterClockwise,
    Pause,
    Continue,
    Abort
  };
  void Press(Button button);

  // --- Jogging ----------------------------------------------------------------------
  // Button i (0..5) pressed by the mouse or by Space or Enter (a repeated key
  // press while the jog runs sends nothing).
  void JogPress(int button);
  // The held button says it is still held.
  void JogStillHeld();
  void JogRelease() { StopJog(PanelJogStop::Released); }
  // The panel's own watch, every few tens of milliseconds while a jog runs.
  void WatchJog();
  void StopJog(PanelJogStop why);
  bool Jogging() const { return m_jogButton >= 0; }
  std::optional<PanelJogStop> LastJogStop() const { return m_lastStop; }
  // The status column a jog button moves (2..4), for the grid's highlight.
  static int ColumnOfJogButton(int button, bool lathe);

  // --- Service menus ----------------------------------------------------------------
  // "Set X/Y/Z Backlash Compensation": axis 'X', 'Y' or 'Z'.
  void Backlash(char axis);
  void SpindleSpeed();
  void HardHome();
  void SetDatum();
  bool HardHomeEnabled() const { return m_hardHome; }
  bool SetDatumEnabled() const { return !m_hardHome; }
  // Lathe: a value typed in the X (column 1) or Z (column 2) cell of the
  // status grid, in the display unit; false when nothing was changed. The
  // lathe's compiled programs no longer fit its calibration and are compiled
  // again when next sent.
  bool EditToolOffset(int column, double value);
  const core::LatheRecord& LatheRecord() const;
  void About();

 private:
  hardware::RobotStatus ReadStatus();
  void Command(std::int16_t reg, std::int16_t value);
  void SelectFromStatus(const hardware::RobotStatus& s);
  int ActiveTool() const;

  core::Workcell& m_cell;
  int m_slot;
  Services m_services;
  bool m_lathe = false;
  int m_device = -1;
  std::vector<std::string> m_texts;
  bool m_programFrame = false, m_pause = false, m_continue = false, m_abort = false, m_powerOn = false;
  int m_feed = 7;
  std::optional<int> m_spindle;
  bool m_spindleEnabled = true;
  std::optional<int> m_tool;
  bool m_direction = true;
  int m_holdTicks = 0;
  int m_jogButton = -1;
  std::int64_t m_heardMs = 0;
  std::optional<PanelJogStop> m_lastStop;
  bool m_hardHome = true;
  std::string m_spindleAnswer;
  std::unique_ptr<core::LatheRecord> m_record;
};

}  // namespace teska::cnc
