#include "robots/RobotControl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/Clock.h"
#include "core/DeviceKinds.h"
#include "core/Prompts.h"
#include "core/Workcell.h"
#include "hardware/IoLayer.h"
#include "robots/RobotDialogs.h"
#include "robots/RobotLinks.h"
#include "robots/RobotProgramEditor.h"
#include "robots/XyzData.h"

namespace teska::robots {

namespace st = hardware::status;
namespace conn = hardware::connection;

namespace {

constexpr std::uint8_t kCommandRegister = 80;
constexpr std::uint8_t kStopMotion = 46;
constexpr std::uint8_t kResume = 6;
constexpr std::size_t kGripperValue = column::kGripper - 1;

std::string TimeOfDay(double seconds) {
  const int s = static_cast<int>(seconds) % 86400;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", s / 3600, (s / 60) % 60, s % 60);
  return text;
}

}  // namespace

RobotControl::RobotControl(RobotProgramEditor& editor, const RobotWindowServices& services)
    : m_editor(editor), m_services(services) {}

hardware::IoLayer& RobotControl::Io() const { return *m_services.Io; }

std::int16_t RobotControl::Device() const {
  const int device = m_editor.DeviceIndex();
  return device >= 0 && device < hardware::kChannelCount ? static_cast<std::int16_t>(device)
                                                         : std::int16_t{-1};
}

// Time runs on the clock of the run (its seconds since midnight), read so that
// midnight does not turn it back.
std::int64_t RobotControl::NowMs() const {
  const double now = m_services.Clock->SecondsSinceMidnight();
  if (m_clockRead) {
    double passed = now - m_lastClock;
    if (passed < -43200.0) passed += 86400.0;
    if (passed > 0.0) m_elapsed += passed;
  }
  m_lastClock = now;
  m_clockRead = true;
  return std::llround(m_elapsed * 1000.0);
}
double RobotControl::NowSeconds() const { return static_cast<double>(NowMs()) / 1000.0; }

int RobotControl::RunState() const {
  const core::DeviceEntry* entry = const_cast<RobotProgramEditor&>(m_editor).Entry();
  return entry ? entry->RunMode : 0;
}

int RobotControl::EndLine() const {
  const core::DeviceEntry* entry = const_cast<RobotProgramEditor&>(m_editor).Entry();
  return entry ? entry->RunLine : -1;
}

std::int16_t RobotControl::Connection() const { return m_editor.Status[st::kConnection]; }

// --- The timer ------------------------------------------------------------------------

int RobotControl::TickIntervalMs() const {
  return m_jog.Active && !m_jog.Hardware ? kJogTickMs : kIdleTickMs;
}

bool RobotControl::TickIfDue() {
  if (m_ticked && NowMs() - m_lastTickMs < TickIntervalMs()) return false;
  Tick();
  return true;
}

void RobotControl::Tick() {
  const std::int16_t device = Device();
  if (device < 0 || m_editor.TimerStopped) return;
  m_lastTickMs = NowMs();
  m_ticked = true;
  ++m_ticks;
  RepeatJogStep();

  // 1. A new current line is sent; a new column gets its limits.
  if (m_editor.CurrentLine() != m_lastLine) {
    if (m_lastLine != 0) m_editor.SwitchToKeyboard();
    m_editor.Send();
    m_lastLine = m_editor.CurrentLine();
    m_lastColumn = m_editor.CurrentColumn();
  } else if (m_editor.CurrentColumn() != m_lastColumn) {
    m_editor.RecomputeLimits();
    m_lastColumn = m_editor.CurrentColumn();
  }

  // 2. Store what the window commands, read what the arm reports.
  PollArm();

  // 3. A mode the robot reports (a jam, a zeroing request) takes over.
  core::DeviceRecord* record = m_editor.Record();
  if (!record) return;
  const std::int16_t reported = m_editor.Status[st::kMode];
  if (reported != 0 && record->TeachMode != teach::kBrisquel &&
      record->TeachMode != teach::kBrisquelCombined && record->TeachMode != reported) {
    record->TeachMode = reported;
    TeachModeChanged();
  } else if (record->TeachMode >= teach::kJammed && reported < teach::kJammed) {
    // The robot has left its jam or zeroing: the window takes it back (its
    // dialog closes on its own refresh).
    DialogOpen = false;
    m_editor.SetTeachMode(teach::kKeyboard);
  }

  // 4. The pendant's insert key.
  std::int16_t& insert = m_editor.Status[29];
  if (insert == 128) {
    insert = 192;
    Io().AcknowledgePendantInsert(device);
    m_editor.Insert();
  } else if (insert == 192) {
    insert = 0;
  }

  // 5. By teach mode.
  const std::int16_t mode = record->TeachMode;
  if (mode == teach::kKeyboard) {
    if (RunState() != 0) Execute();
  } else if (mode >= teach::kLeadByNose && mode <= teach::kSimulatorCombined) {
    FollowArm();
  } else if (mode == teach::kBrisquel || mode == teach::kBrisquelCombined) {
    // A recording takes the pendant's position on every tick; the tick that
    // finds the buffer full closes the recording window.
    if (!m_editor.Recording().Record(m_editor.Status)) m_editor.CloseRecording();
  }

  // 6. Caption (and the jam and zeroing dialogs).
  UpdateCaption();

  // 7. Feedback; link 2 sends the position when it changed, link 0 the
  // Transmit rows when they did; an open XYZ window follows.
  const bool moved = m_editor.RefreshFeedback(TimeOfDay(m_services.Clock->SecondsSinceMidnight()));
  if (RobotLinks* links = m_editor.Links()) {
    if (m_ticks == 1) links->OpenAll();
    if (moved) links->ServiceNow();
    links->ServiceGrid();
  }
  if (core::Workcell* cell = m_editor.Cell()) TickXyzData(*cell, m_editor.Slot(), m_editor.Status);

  // 8. The commanded position.
  Io().SendRobotTargets(device, m_editor.Status);

  // 10. A new position requested by a load or another window.
  if (m_editor.NewPositionRequested && m_editor.Status[st::kMode] < teach::kJammed) {
    if (Connection() == conn::kOnline) GoOnline();
    m_editor.NewPositionRequested = false;
    m_editor.RecomputeLimits();
    m_editor.SendCommanded();
    if (RobotLinks* links = m_editor.Links()) links->OpenAll();
  }
}

void RobotControl::AdoptChannelChanges() {
  // Others change the channel record between ticks: the I/O layer sets every
  // arm offline after a port fault or an emergency stop answered No, the run
  // sets the teach mode. The window takes those over instead of writing its
  // own old values back.
  const auto& record = Io().ChannelAt(Device()).Record;
  if (!m_stored) return;
  if (record[st::kConnection] != m_storedConnection)
    m_editor.Status[st::kConnection] = record[st::kConnection];
  if (record[st::kMode] != m_storedMode) m_editor.Status[st::kMode] = record[st::kMode];
}

void RobotControl::PollArm() {
  const std::int16_t device = Device();
  AdoptChannelChanges();
  const bool wasOnline = Connection() == conn::kOnline;
  Io().StoreRobotStatus(device, m_editor.Status);
  m_storedConnection = m_editor.Status[st::kConnection];
  m_storedMode = m_editor.Status[st::kMode];
  m_stored = true;
  if (Io().ControllerReachable(device) || !Io().IsOnline()) {
    Io().ReadRobotStatus(device, m_editor.Status);
  } else {
    Io().SimulateRobotStatus(device, m_editor.Status);
  }
  // The channel keeps what the arm reported at once: the line operations ask
  // it which controller answers.
  Io().StoreRobotStatus(device, m_editor.Status);
  m_storedConnection = m_editor.Status[st::kConnection];
  m_storedMode = m_editor.Status[st::kMode];
  // A lost connection ends a jog; nothing drives the arm until the user
  // takes it online again.
  if (wasOnline && Connection() != conn::kOnline) StopJog(JogStop::Offline);
}

// --- Execution ----------------------------------------------------------------------------

void RobotControl::StartFrom() {
  m_dwelling = false;
  m_streaming = false;
  // The dwell is owed when the start line's gripper differs from the line
  // this window executed last; the first run owes none.
  const std::int16_t gripper = m_editor.CurrentLineValues().values[kGripperValue];
  m_previousGripper = m_gripperKnown ? m_currentGripper : gripper;
  m_currentGripper = gripper;
  m_gripperKnown = true;
  m_lastLine = m_editor.CurrentLine();
  m_lastColumn = m_editor.CurrentColumn();
}

bool RobotControl::Start(bool singleStep) {
  core::DeviceEntry* entry = m_editor.Entry();
  if (!entry || m_editor.LineCount() < 2) return false;
  StopJog(JogStop::Execution);
  m_editor.SetTeachMode(teach::kKeyboard);
  entry->RunMode = static_cast<std::int16_t>(singleStep ? 4 : 1);
  entry->RunLine = -1;
  if (m_editor.DeviceKind() == core::kind::kOsprane && Io().ControllerReachable(Device())) {
    Io().SendRobotCommand(Device(), kCommandRegister, kStopMotion);
    Io().SendRobotCommand(Device(), kCommandRegister, kResume);
  }
  StartFrom();
  return true;
}

void RobotControl::Execute() {
  core::DeviceEntry* entry = m_editor.Entry();
  if (!entry) return;
  // Lines recorded by the Brisquel advance every tick without waiting for the arm.
  const RobotLine& line = m_editor.CurrentLineValues();
  if (!line.label.empty()) m_streaming = false;
  if (line.label.find("Tele_") != std::string::npos) m_streaming = true;

  const bool inPosition = m_editor.Status[st::kFlags] == 1;
  const int state = entry->RunMode;
  if (state == 1 || state == 4) {
    if (m_dwelling) {
      // The gripper closes or opens while the arm holds its place; every other
      // window and button keeps running meanwhile.
      Io().SendWaistTarget(Device(), m_editor.Status);
      if (NowSeconds() < m_dwellEnds) return;
      m_dwelling = false;
      FinishLine();
      return;
    }
    if (m_streaming) {
      FinishLine();
      return;
    }
    if (!inPosition) return;
    if (m_currentGripper != m_previousGripper) {
      m_dwelling = true;
      m_dwellEnds = NowSeconds() + kGripperDwellSeconds;
      Io().SendWaistTarget(Device(), m_editor.Status);
      return;
    }
    FinishLine();
  } else if (state == 2) {
    if (m_streaming) {
      Advance();
      return;
    }
    if (!inPosition || m_asking) return;
    core::Prompts* prompts = m_editor.Cell() ? m_editor.Cell()->Services().prompts : nullptr;
    m_asking = true;
    const core::Answer answer = prompts
                                    ? prompts->MessageBox("Execute next line", "Single Step Execution",
                                                          core::MsgButtons::YesNo, core::MsgIcon::Question)
                                    : core::Answer::No;
    m_asking = false;
    // The run may have been stopped while the question was open.
    if (entry->RunMode != 2) return;
    if (answer == core::Answer::Yes) {
      Advance();
    } else {
      entry->RunMode = 0;
    }
  }
}

void RobotControl::FinishLine() {
  core::DeviceEntry* entry = m_editor.Entry();
  if (!entry) return;
  if (m_editor.CurrentLine() == entry->RunLine) {
    entry->RunMode = 0;
    return;
  }
  Advance();
}

void RobotControl::Advance() {
  core::DeviceEntry* entry = m_editor.Entry();
  m_previousGripper = m_editor.CurrentLineValues().values[kGripperValue];
  const int next = m_editor.CurrentLine() >= m_editor.LineCount() ? 1 : m_editor.CurrentLine() + 1;
  m_editor.SetCurrentLine(next);
  m_currentGripper = m_editor.CurrentLineValues().values[kGripperValue];
  m_editor.RecomputeLimits();
  m_editor.SendCommanded();
  m_lastLine = next;
  if (entry && entry->RunMode == 4) entry->RunMode = 2;
}

void RobotControl::FollowArm() {
  if (m_editor.EditLocked) return;
  const RobotLine& line = m_editor.CurrentLineValues();
  std::array<std::int16_t, 9> commanded{};
  bool changed = false;
  for (std::size_t i = 0; i < 9; ++i) {
    commanded[i] = m_editor.Status[i];
    changed = changed || commanded[i] != line.values[i];
  }
  if (!changed) return;
  m_editor.ReplaceCurrentValues(commanded);
  m_editor.ProcessChange(false);
}

// --- Caption ----------------------------------------------------------------------------

std::string RobotControl::ComputeCaption() const {
  std::string caption = m_editor.DeviceName();
  const std::int16_t connection = Connection();
  switch (connection) {
    case conn::kOnline: caption += " (ONLINE)"; break;
    case conn::kOffline: caption += " (OFFLINE)"; break;
    case conn::kNotConnected: caption += " (NOT-CONNECTED)"; break;
    default: caption += "??" + std::to_string(connection) + " ??"; break;
  }
  const core::DeviceRecord* record = m_editor.Record();
  const std::int16_t mode = record ? record->TeachMode : teach::kKeyboard;
  switch (mode) {
    case teach::kKeyboard: {
      const int state = RunState();
      if (state == 0) {
        caption += " - Keyboard Control";
      } else if (state == 1 || state == 2 || state == 4) {
        caption += " - Executing";
      } else {
        caption += " - Paused";
      }
      break;
    }
    case teach::kLeadByNose: caption += " - Nose Lead Control"; break;
    case teach::kLeadByNoseSlow: caption += " - Nose Lead Slow"; break;
    case teach::kPendant: caption += " - Pendant Control"; break;
    case teach::kSimulator:
    case teach::kSimulatorCombined: caption += " - Simulator Control"; break;
    case teach::kBrisquel:
    case teach::kBrisquelCombined: caption += " - Brisquel Control"; break;
    case teach::kJammed:
    case teach::kHeld:
    case teach::kNeedsZeroing: break;
    default: caption += " - ??Gotcha??"; break;
  }
  return caption;
}

void RobotControl::UpdateCaption() {
  const core::DeviceRecord* record = m_editor.Record();
  const std::int16_t mode = record ? record->TeachMode : teach::kKeyboard;
  if (!DialogOpen && m_services.Dialogs && (mode == teach::kJammed || mode == teach::kNeedsZeroing)) {
    const std::int16_t kind = m_editor.DeviceKind();
    const bool osprane = kind == core::kind::kOsprane || kind == core::kind::kOspranePlus;
    if (mode == teach::kJammed && osprane) {
      DialogOpen = true;
      m_services.Dialogs->OpenJamDialog(m_editor);
    } else if (mode == teach::kNeedsZeroing) {
      DialogOpen = true;
      if (osprane) {
        m_services.Dialogs->OpenZeroingDialog(m_editor);
      } else {
        m_services.Dialogs->OpenKelvarnZeroingDialog(m_editor);
      }
    }
  }
  std::string caption = ComputeCaption();
  if (caption != m_caption) m_caption = caption;
  if (m_editor.Caption != m_caption) m_editor.Caption = m_caption;
}

// --- Online and offline ---------------------------------------------------------------------

bool RobotControl::ManualControlNeeded() const {
  if (m_editor.DeviceKind() == core::kind::kOspranePlus) return false;
  const RobotLine& line = m_editor.CurrentLineValues();
  const bool online = Connection() == conn::kOnline;
  for (std::size_t i = 0; i < 5; ++i) {
    if (std::abs(m_editor.Status[i] - line.values[i]) > kManualControlCounts) return true;
    // Where the arm stands counts as much as what it was last told: going
    // online drives it from there to the line.
    if (online && std::abs(m_editor.Status[10 + i] - line.values[i]) > kManualControlCounts) return true;
  }
  return false;
}

void RobotControl::GoOnline() {
  const std::int16_t device = Device();
  if (device < 0) return;
  if (m_services.Dialogs) m_services.Dialogs->SuspendDeviceTimers(true);
  Io().SetRobotOffline(device);
  Io().SetRobotOnline(device);
  m_editor.Status[st::kConnection] = conn::kOnline;
  m_storedConnection = conn::kOnline;
  const auto read = [&] {
    if (Io().ControllerReachable(device) || !Io().IsOnline()) {
      Io().ReadRobotStatus(device, m_editor.Status);
    } else {
      Io().SimulateRobotStatus(device, m_editor.Status);
    }
  };
  read();
  if (Connection() == conn::kOnline && ManualControlNeeded() && m_services.Dialogs) {
    ManualControl dialog(m_editor);
    m_services.Dialogs->RunManualControl(dialog);
  }
  read();
  if (Connection() != conn::kNotConnected) {
    m_editor.RecomputeLimits();
    m_editor.SendCommanded();
  }
  m_storedConnection = Io().ChannelAt(device).Record[st::kConnection];
  if (m_services.Dialogs) m_services.Dialogs->SuspendDeviceTimers(false);
  if (Connection() != conn::kNotConnected && m_editor.Links()) m_editor.Links()->OpenAll();
}

void RobotControl::SetOffline() {
  const std::int16_t device = Device();
  if (device < 0) return;
  StopJog(JogStop::Offline);
  Io().SetRobotOffline(device);
  if (Connection() == conn::kOnline) m_editor.Status[st::kConnection] = conn::kOffline;
  m_storedConnection = conn::kOffline;
}

void RobotControl::ToggleOnline() {
  const std::int16_t device = Device();
  if (device < 0) return;
  PollArm();
  if (Connection() == conn::kOnline) {
    StopJog(JogStop::Offline);
    if (m_services.Run) m_services.Run->StopAllExecution();
    Io().SetRobotOffline(device);
    m_editor.Status[st::kConnection] = conn::kOffline;
    m_storedConnection = conn::kOffline;
  } else if (Connection() == conn::kOffline) {
    m_editor.Status[st::kConnection] = conn::kOnline;
    GoOnline();
  }
  UpdateCaption();
}

// --- Jogging ------------------------------------------------------------------------------

bool RobotControl::JogPress(bool plus, bool ctrl) {
  const int column = m_editor.CurrentColumn();
  if (m_jog.Active) {
    // Another key while a jog is held ends it; the new key does not start one.
    StopJog(JogStop::OtherKey);
    return false;
  }
  if (column < 1 || column > kValueColumns || m_editor.EditLocked || RunState() != 0) return false;
  const auto model = m_editor.Model();
  if (!model) return false;
  const std::int16_t device = Device();
  const bool online = Connection() == conn::kOnline && Io().ControllerReachable(device);
  const bool ospraneOnline = online && m_editor.DeviceKind() == core::kind::kOsprane;
  const bool corvinDrive = online && *model == ArmModel::Corvin && !ctrl;
  // The Osprane has jog commands for its axes, not for its speed; the Corvin
  // drives no speed either.
  if ((ospraneOnline || corvinDrive) && column == column::kSpeed) return false;

  m_jog = Jog{};
  m_jog.Active = true;
  m_jog.Plus = plus;
  m_jog.Step = ctrl ? 1 : 10;
  m_jog.Column = column;
  m_jog.LastHeldMs = NowMs();
  m_jog.Switching = true;
  m_editor.SwitchToKeyboard();
  m_jog.Switching = false;

  if (ospraneOnline) {
    m_jog.Hardware = true;
    const int k = column - 1;
    Io().SendRobotCommand(device, kCommandRegister, static_cast<std::uint8_t>(4 * k + (plus ? 12 : 10)));
  } else if (corvinDrive) {
    m_jog.Hardware = true;
    const auto& limits = m_editor.CurrentLimits();
    if (!limits) {
      m_jog = Jog{};
      return false;
    }
    m_editor.SetCurrentValue(plus ? limits->Upper : limits->Lower, false);
  } else {
    const int value = m_editor.CurrentLineValues().values[static_cast<std::size_t>(column - 1)];
    m_editor.SetCurrentValue(value + (plus ? m_jog.Step : -m_jog.Step), false);
  }
  return true;
}

void RobotControl::JogStillHeld() {
  if (m_jog.Active) m_jog.LastHeldMs = NowMs();
}

void RobotControl::WatchJog() {
  if (m_jog.Active && NowMs() - m_jog.LastHeldMs >= kHoldTimeoutMs) StopJog(JogStop::NotHeld);
}

void RobotControl::RepeatJogStep() {
  if (!m_jog.Active || m_jog.Hardware) return;
  if (m_editor.CurrentColumn() != m_jog.Column) {
    StopJog(JogStop::OtherKey);
    return;
  }
  const int value = m_editor.CurrentLineValues().values[static_cast<std::size_t>(m_jog.Column - 1)];
  m_editor.SetCurrentValue(value + (m_jog.Plus ? m_jog.Step : -m_jog.Step), false);
}

void RobotControl::StopJog(JogStop reason) {
  if (!m_jog.Active) return;
  const Jog jog = m_jog;
  m_jog = Jog{};
  m_lastJogStop = reason;
  if (jog.Hardware) StopAtController(jog.Column);
}

// The arm stops where it stands: an Osprane on its stop command, a Corvin, which
// has none, on its reported position sent as its target. The jogged column
// takes that position.
void RobotControl::StopAtController(int jogColumn) {
  const std::int16_t device = Device();
  if (device < 0) return;
  if (m_editor.DeviceKind() == core::kind::kOsprane && Io().ControllerReachable(device))
    Io().SendRobotCommand(device, kCommandRegister, kStopMotion);
  if (Io().ControllerReachable(device)) {
    Io().StoreRobotStatus(device, m_editor.Status);
    Io().ReadRobotStatus(device, m_editor.Status);
  }
  const auto model = m_editor.Model();
  if (!model) return;
  RobotLine line = m_editor.CurrentLineValues();
  if (jogColumn == column::kElevation || jogColumn == column::kRotation) {
    line.values[column::kLeftWrist - 1] = m_editor.Status[st::kActual + column::kLeftWrist - 1];
    line.values[column::kRightWrist - 1] = m_editor.Status[st::kActual + column::kRightWrist - 1];
    WristFromMotors(*model, line.values);
  } else {
    line.values[static_cast<std::size_t>(jogColumn - 1)] =
        m_editor.Status[st::kActual + static_cast<std::size_t>(jogColumn - 1)];
  }
  std::array<std::int16_t, 9> values{};
  std::copy_n(line.values.begin(), 9, values.begin());
  m_editor.ReplaceCurrentValues(values);
  m_editor.RecomputeLimits();
  m_editor.SendCommanded();
}

void RobotControl::TeachModeChanged() {
  if (m_jog.Active && !m_jog.Switching) StopJog(JogStop::TeachMode);
}

}  // namespace teska::robots
