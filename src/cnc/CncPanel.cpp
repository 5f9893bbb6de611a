/*
 * Drives one mill or lathe from the workcell as a live control panel. Open reads the lathe
 * calibration, sends the feed and selects the spindle and tool lists from the machine's status.
 * Tick then refreshes the status texts and button states every kTickMs. Each Choose method and
 * button press becomes register writes through Command, which does nothing without a device or IO
 * layer. Jogging keeps one held button in m_jogButton and stops through StopJog, either from the
 * panel's own silence watch or from the caller.
 */
#include "cnc/CncPanel.h"

#include <algorithm>
#include <cmath>

#include "cnc/MillCompiler.h"
#include "core/AboutDevices.h"
#include "core/Clock.h"
#include "core/DeviceKinds.h"
#include "core/IniFile.h"
#include "core/MachineDriver.h"
#include "core/Numbers.h"
#include "core/Prompts.h"
#include "core/Workcell.h"
#include "hardware/IoLayer.h"

namespace teska::cnc {

namespace st = hardware::status;
namespace conn = hardware::connection;
namespace flag = hardware::cncflag;

namespace {

// Machine counts are 0.0075 mm; the other three constants are derived from it, e.g. 1 mm =
// 1/0.0075 = 133.33 counts and 1 in = 25.4/0.0075 = 3386.67 counts.
constexpr double kMillimetresPerCount = 0.0075;
constexpr double kInchesPerCount = 0.0002952755905511811;
constexpr double kCountsPerMillimetre = 133.33333333333334;
constexpr double kCountsPerInch = 3386.6666666666665;

// The machine's command registers.
constexpr std::int16_t kControl = 80;
constexpr std::int16_t kControl2 = 81;
constexpr std::int16_t kFeedLow = 96, kFeedHigh = 97, kSpeed = 98, kTool = 101;

// Rounds, then clamps to the int16 range so the cast cannot wrap; e.g. 40000.4 becomes 32767 and
// -40000 becomes -32768.
std::int16_t Rounded(double v) {
  return static_cast<std::int16_t>(std::clamp(core::RoundHalfEven(v), -32768.0, 32767.0));
}

}  // namespace

// A slot outside CncMachines leaves m_device at -1 and m_lathe false, so every Command and driver
// call becomes a no-op. The status texts are sized for block, X, Z on a lathe and block, X, Y, Z
// on a mill.
CncPanel::CncPanel(core::Workcell& cell, int cncSlot, Services services)
    : m_cell(cell),
      m_slot(cncSlot),
      m_services(std::move(services)),
      m_record(std::make_unique<core::LatheRecord>()) {
  if (m_slot >= 0 && static_cast<std::size_t>(m_slot) < cell.CncMachines.size()) {
    const core::DeviceRecord& r = cell.CncMachines[static_cast<std::size_t>(m_slot)];
    m_lathe = r.Kind == core::kind::kQuarnLathe;
    m_device = r.EntryIndex;
  }
  m_texts.assign(m_lathe ? 3 : 4, std::string());
}

CncPanel::~CncPanel() = default;

std::string CncPanel::DeviceName() const {
  if (m_slot < 0 || static_cast<std::size_t>(m_slot) >= m_cell.CncMachines.size()) return {};
  return m_cell.CncMachines[static_cast<std::size_t>(m_slot)].Name;
}

const core::LatheRecord& CncPanel::LatheRecord() const { return *m_record; }

bool CncPanel::Metric() const { return m_cell.Metric == 1; }

// Without a device or IO layer the status comes back value-initialised. A machine that answers
// online is still reported offline when its IO channel is offline.
hardware::RobotStatus CncPanel::ReadStatus() {
  hardware::RobotStatus s{};
  if (m_device < 0 || !m_services.Io) return s;
  m_services.Io->ReadRobotStatus(static_cast<std::int16_t>(m_device), s);
  // The machine answers; whether the program drives it is the channel's state.
  if (s[st::kConnection] == conn::kOnline && m_device < hardware::kChannelCount &&
      m_services.Io->ChannelAt(m_device).Record[st::kConnection] == conn::kOffline)
    s[st::kConnection] = conn::kOffline;
  return s;
}

void CncPanel::Command(std::int16_t reg, std::int16_t value) {
  if (m_device >= 0 && m_services.Io)
    m_services.Io->SendCncCommand(static_cast<std::int16_t>(m_device), reg, value);
}

// Turns the zero-based m_tool into a tool number from 1 to 4, with 1 when no tool has been chosen
// yet.
int CncPanel::ActiveTool() const { return std::min(m_tool ? *m_tool + 1 : 1, 4); }

// The calibration is read first so the lathe positions shown by Tick use its tool offsets.
// SetMetric sends the current feed item again, then item 7 is chosen and sent. The selections come
// from the status last, which may also choose a spindle or tool.
void CncPanel::Open() {
  if (m_lathe && m_services.Driver && m_device >= 0)
    m_services.Driver->ReadLatheCalib(static_cast<std::int16_t>(m_device), *m_record);
  m_jogButton = -1;
  // Metric, then feed item 7 (which is sent).
  SetMetric(Metric());
  ChooseFeed(7);
  const hardware::RobotStatus s = ReadStatus();
  SelectFromStatus(s);
}

// Status word 14 is matched against the spindle table; a value with no entry disables the mill's
// spindle list and leaves the selection unchanged.
void CncPanel::SelectFromStatus(const hardware::RobotStatus& s) {
  const auto table = DefaultMillSpindleTable();
  std::optional<int> match;
  for (int i = 0; i < static_cast<int>(table.size()); ++i) {
    if (table[static_cast<std::size_t>(i)] == s[14]) {
      match = i;
      break;
    }
  }
  // Choosing from the program counts as a choice when the item changes.
  if (!m_lathe) m_spindleEnabled = match.has_value();
  if (match && match != m_spindle) ChooseSpindle(*match);
  // Status word 15 holds the lathe's tool number 1..4; any other value keeps the current tool.
  if (m_lathe && s[15] >= 1 && s[15] <= 4 && m_tool != s[15] - 1) ChooseTool(s[15] - 1);
}

// Returns false only for kNotConnected. Any other state that is not online stops a running jog but
// keeps the panel open.
bool CncPanel::Tick() {
  const int k = ActiveTool();
  const hardware::RobotStatus s = ReadStatus();
  if (s[st::kConnection] == conn::kNotConnected) {
    StopJog(PanelJogStop::Offline);
    if (m_services.Prompts) m_services.Prompts->Message(DeviceName() + " is now unconnected");
    return false;
  }
  if (s[st::kConnection] != conn::kOnline) StopJog(PanelJogStop::Offline);
  m_texts[0] = core::FormatNumber(s[st::kCncBlock], "##0");
  const bool metric = Metric();
  const double unit = metric ? kMillimetresPerCount : kInchesPerCount;
  if (!m_lathe) {
    for (std::size_t i = 0; i < 3; ++i)
      m_texts[i + 1] = core::FormatNumber(s[st::kCncX + i] * unit, metric ? "##0.00" : "0.000");
  } else {
    // Positions relative to the active tool's offsets; the link reports the
    // lathe's Z where the mill's is.
    m_texts[1] = core::FormatNumber((m_record->ToolX(k) - s[st::kCncX]) * unit, "##0.00");
    m_texts[2] = core::FormatNumber((m_record->ToolZ(k) - s[st::kCncZ]) * unit, "##0.00");
  }
  // While executing, the program frame and Abort are enabled. When paused, Pause is disabled and
  // Continue is enabled only with power on. When running, Pause is enabled and Continue is
  // disabled. When idle, all four are disabled.
  const std::int16_t f = s[st::kFlags];
  if ((f & flag::kExecuting) != 0) {
    m_programFrame = true;
    if ((f & flag::kPaused) != 0) {
      m_pause = false;
      if ((f & flag::kPowerOn) != 0) m_continue = true;
    } else {
      m_pause = true;
      m_continue = false;
    }
    m_abort = true;
  } else {
    m_programFrame = m_pause = m_abort = m_continue = false;
  }
  if ((f & flag::kPowerOn) == 0) m_continue = false;
  m_powerOn = !m_lathe && (f & flag::kPowerOn) != 0;
  // A recent choice set m_holdTicks to kHoldTicks, so for 10 ticks (about 5 s at kTickMs) the
  // lists are not reselected from the status. This gives the machine time to report the new value
  // before the status can override the user's choice.
  if (m_holdTicks > 0) {
    --m_holdTicks;
    return true;
  }
  SelectFromStatus(s);
  return true;
}

void CncPanel::Close() { StopJog(PanelJogStop::Closed); }

std::vector<std::string> CncPanel::FeedItems() const {
  if (Metric()) {
    std::vector<std::string> items;
    for (int i = 0; i < 10; ++i)
      items.push_back(std::to_string(i) + " - " + std::to_string(50 * (i + 1)) + " mm/min");
    return items;
  }
  return {"0 - 2 in/min",    "1 - 3.9 in/min",  "2 - 5.9 in/min",  "3 - 7.9 in/min",  "4 - 9.8 in/min",
          "5 - 11.8 in/min", "6 - 13.8 in/min", "7 - 15.7 in/min", "8 - 17.7 in/min", "9 - 19.7 in/min"};
}

std::vector<std::string> CncPanel::SpindleItems() const {
  std::vector<std::string> items{"0 - Off"};
  for (int i = 1; i < 10; ++i) {
    // Lathe: items 1 and 2 are 125 and 250 RPM, then 250 * (i - 1), so item 9 is 2000. Mill: 500 *
    // i, so item 9 is 4500.
    const int rpm = m_lathe ? (i <= 2 ? 125 * i : 250 * (i - 1)) : 500 * i;
    items.push_back(std::to_string(i) + " - " + std::to_string(rpm) + " RPM");
  }
  return items;
}

std::vector<std::string> CncPanel::ToolItems() {
  return {"1 - Forward cutting", "2 - Backward cutting", "3 - Thread cutting", "4 - Boring"};
}

void CncPanel::ChooseFeed(int index) {
  if (index < 0 || index > 9) return;
  m_holdTicks = kHoldTicks;
  m_feed = index;
  // The table value is sent as two registers, low byte then the rest; e.g. 1000 becomes 232 and 3.
  const std::int32_t r = DefaultMillFeedTable()[static_cast<std::size_t>(index)];
  Command(kFeedLow, static_cast<std::int16_t>(r % 256));
  Command(kFeedHigh, static_cast<std::int16_t>(r / 256));
}

void CncPanel::ChooseSpindle(int index) {
  if (index < 0 || index > 9) return;
  m_holdTicks = kHoldTicks;
  m_spindle = index;
  const auto v = static_cast<std::int16_t>(DefaultMillSpindleTable()[static_cast<std::size_t>(index)]);
  const hardware::RobotStatus s = ReadStatus();
  if (!m_lathe) {
    // The direction changes only with the spindle off.
    m_direction = index == 0;
    if (s[14] != v) {
      Command(kSpeed, v);
      Command(kControl2, 6);
    }
    return;
  }
  if (s[st::kConnection] != conn::kNotConnected && s[14] != v) {
    Command(kSpeed, v);
    Command(kControl2, 6);
  }
}

void CncPanel::ChooseTool(int index) {
  // Only the lathe has tools. The zero-based index is sent as tool number index + 1, and nothing
  // is written when the status already shows it.
  if (!m_lathe || index < 0 || index > 3) return;
  m_holdTicks = kHoldTicks;
  m_tool = index;
  const auto n = static_cast<std::int16_t>(index + 1);
  const hardware::RobotStatus s = ReadStatus();
  if (s[st::kConnection] != conn::kNotConnected && s[15] != n) {
    Command(kTool, n);
    Command(kControl, 48);
  }
}

void CncPanel::SetMetric(bool metric) {
  // The unit is stored in the workcell, so every panel and Metric() see it.
  m_cell.Metric = metric ? 1 : 0;
  // The list is rebuilt in the new unit on the same item, which is sent again.
  ChooseFeed(m_feed);
}

void CncPanel::Press(Button button) {
  switch (button) {
    case Button::Open: Command(kControl, 44); break;
    case Button::Closed: Command(kControl, 46); break;
    case Button::BlasterOff:
      // The blaster and direction buttons act only on a mill, and direction only while
      // DirectionEnabled.
      if (!m_lathe) Command(kControl2, 2);
      break;
    case Button::BlasterOn:
      if (!m_lathe) Command(kControl2, 4);
      break;
    case Button::Clockwise:
      if (!m_lathe && m_direction) Command(kControl, 48);
      break;
    case Button::CounterClockwise:
      if (!m_lathe && m_direction) Command(kControl, 50);
      break;
    case Button::Pause: Command(kControl, 6); break;
    case Button::Continue: Command(kControl, 8); break;
    case Button::Abort:
      // The jog is stopped as released before every device is stopped through the IO layer.
      StopJog(PanelJogStop::Released);
      if (m_services.Io) m_services.Io->StopAllDevices();
      break;
  }
}

// Lathe buttons 0 and 1 map to column 2 (X) and buttons 2 and 3 to column 3 (Z). Mill buttons pair
// up: 0 and 1 map to 2, 2 and 3 to 3, 4 and 5 to 4.
int CncPanel::ColumnOfJogButton(int button, bool lathe) {
  if (lathe) return button <= 1 ? 2 : 3;
  return 2 + button / 2;
}

void CncPanel::JogPress(int button) {
  // Valid buttons are 0..3 on a lathe and 0..5 on a mill. A different button stops the running jog
  // before its own command is sent, e.g. button 3 sends 10 + 2 * 3 = 16.
  if (button < 0 || button > (m_lathe ? 3 : 5)) return;
  if (m_jogButton == button) {
    // A key's auto-repeat: the jog runs already.
    JogStillHeld();
    return;
  }
  if (m_jogButton >= 0) StopJog(PanelJogStop::Released);
  Command(kControl, static_cast<std::int16_t>(10 + 2 * button));
  m_jogButton = button;
  // Without a clock m_heardMs stays 0, and WatchJog never stops the jog on silence.
  m_heardMs = m_services.Clock ? m_services.Clock->MonotonicMs() : 0;
}

void CncPanel::JogStillHeld() {
  if (m_jogButton >= 0 && m_services.Clock) m_heardMs = m_services.Clock->MonotonicMs();
}

void CncPanel::WatchJog() {
  if (m_jogButton < 0 || !m_services.Clock) return;
  if (m_services.Clock->MonotonicMs() - m_heardMs >= kJogSilenceMs) StopJog(PanelJogStop::Silence);
}

void CncPanel::StopJog(PanelJogStop why) {
  // Stopping without a running jog does nothing, so m_lastStop only records why a real jog ended.
  if (m_jogButton < 0) return;
  m_jogButton = -1;
  m_lastStop = why;
  Command(kControl, 42);
}

void CncPanel::Backlash(char axis) {
  if (!m_services.Ini || !m_services.Prompts) return;
  const std::string name = DeviceName();
  const std::string key = std::string("Back") + axis;
  // Each axis has its own register and INI key, e.g. 'Y' uses register 68 and key "BackY". The
  // proposal defaults to 15 for X and Y and to 0 for Z.
  const std::int16_t reg = axis == 'X' ? 67 : axis == 'Y' ? 68 : 69;
  const double proposal = core::Val(m_services.Ini->ReadText(name, key, axis == 'Z' ? "0" : "15"));
  std::int16_t value = Rounded(proposal);
  const auto answer = m_services.Prompts->InputBox(std::string("Axis ") + axis, "Backlash compensation",
                                                   core::FormatNumber(proposal, "0"));
  // Cancel or an empty answer keeps the rounded proposal, which is still sent and written back.
  if (answer && !answer->empty()) value = Rounded(core::Val(*answer));
  Command(reg, value);
  m_services.Ini->WriteText(name, key, std::to_string(value));
  // After saving, all three axes are read back from the INI file and handed to the driver
  // together.
  if (m_services.Driver && m_device >= 0) {
    const auto back = [&](const char* k) {
      return Rounded(core::Val(m_services.Ini->ReadText(name, k, "15")));
    };
    m_services.Driver->setbacklash(static_cast<std::int16_t>(m_device), back("BackX"), back("BackY"),
                                   back("BackZ"));
  }
}

void CncPanel::SpindleSpeed() {
  if (!m_services.Prompts) return;
  // The last accepted answer is offered again next time.
  const auto answer = m_services.Prompts->InputBox("Spindle Speed", "Spindle Speed ", m_spindleAnswer);
  // Cancel leaves the spindle as it is.
  if (!answer) return;
  m_spindleAnswer = *answer;
  // An empty answer sends speed 0.
  Command(kSpeed, answer->empty() ? std::int16_t{0} : Rounded(core::Val(*answer)));
  Command(kControl2, 6);
}

void CncPanel::HardHome() {
  if (m_lathe) return;
  Command(kControl, 56);
  // Hard Home and Set Datum alternate: after a hard home only Set Datum is enabled, and after Set
  // Datum only Hard Home.
  m_hardHome = false;
}

void CncPanel::SetDatum() {
  if (m_lathe) return;
  const hardware::RobotStatus s = ReadStatus();
  const std::string name = DeviceName();
  if (m_services.Ini) {
    // The current slide positions, in counts, become the datum in both the INI file and the
    // driver.
    m_services.Ini->WriteText(name, "CALX", std::to_string(s[st::kCncX]));
    m_services.Ini->WriteText(name, "CALY", std::to_string(s[st::kCncY]));
    m_services.Ini->WriteText(name, "CALZ", std::to_string(s[st::kCncZ]));
  }
  if (m_services.Driver && m_device >= 0)
    m_services.Driver->setcalib(static_cast<std::int16_t>(m_device), s[st::kCncX], s[st::kCncY], s[st::kCncZ],
                                0);
  Command(kControl, 58);
  m_hardHome = true;
}

bool CncPanel::EditToolOffset(int column, double value) {
  if (!m_lathe || (column != 1 && column != 2) || !m_services.Prompts) return false;
  // The question is asked before the connection is checked, so a confirmed edit can still return
  // false when the lathe is not connected.
  if (m_services.Prompts->MessageBox("Are you sure you want to change the calibration data", "TESKA",
                                     core::MsgButtons::YesNo, core::MsgIcon::Question) != core::Answer::Yes)
    return false;
  // The typed value becomes counts and is added to the slide position; e.g. 1.5 mm is 200 counts,
  // and with X at 3000 the offset becomes 3200, clamped to 0..9600 for X and 0..32767 for Z.
  const double c = value * (Metric() ? kCountsPerMillimetre : kCountsPerInch);
  const int t = ActiveTool();
  const hardware::RobotStatus s = ReadStatus();
  if (s[st::kConnection] == conn::kNotConnected || !m_services.Driver || m_device < 0) return false;
  // The record is read fresh from the driver so that only the one edited offset differs from the
  // machine's calibration when it is sent back.
  m_services.Driver->ReadLatheCalib(static_cast<std::int16_t>(m_device), *m_record);
  // The INI key names the tool and axis, e.g. "T2X".
  std::string key = "T" + std::to_string(t);
  if (column == 1) {
    m_record->ToolX(t) = Rounded(std::clamp(c + s[st::kCncX], 0.0, 9600.0));
    key += "X";
  } else {
    m_record->ToolZ(t) = Rounded(std::clamp(c + s[st::kCncZ], 0.0, 32767.0));
    key += "Z";
  }
  if (m_services.Ini)
    m_services.Ini->WriteText(DeviceName(), key,
                              std::to_string(column == 1 ? m_record->ToolX(t) : m_record->ToolZ(t)));
  m_services.Driver->SetLatheCalib(static_cast<std::int16_t>(m_device), *m_record);
  return true;
}

void CncPanel::About() {
  if (!m_services.Driver || !m_services.Prompts || m_device < 0) return;
  core::CncIdentity id;
  // The identity read from the driver is shown as text in a message box captioned with the device
  // name.
  m_services.Driver->readId(static_cast<std::int16_t>(m_device), id);
  m_services.Prompts->MessageBox(core::IdentityText(id), "About " + DeviceName(), core::MsgButtons::Ok,
                                 core::MsgIcon::Information);
}

}  // namespace teska::cnc
