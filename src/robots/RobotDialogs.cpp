/*
 * Runs the robot window's dialogs as state objects that a view, or the headless variant, drives
 * with button calls and periodic Refresh calls. Each dialog reads and writes the editor's Status
 * array and talks to the controller through the window's I/O layer. Manual Control sets the
 * commanded axes from sliders. The jog, jam and zeroing dialogs send register commands and close
 * themselves once the robot goes offline or leaves the mode they serve. Arm-jam options send one
 * enable or disable command per reachable Osprane-kind device.
 */
#include "robots/RobotDialogs.h"

#include <algorithm>

#include "core/DeviceKinds.h"
#include "core/IniFile.h"
#include "core/Prompts.h"
#include "core/Workcell.h"
#include "hardware/IoLayer.h"
#include "robots/RobotControl.h"
#include "robots/RobotProgramEditor.h"

namespace teska::robots {

namespace st = hardware::status;

ManualControl::ManualControl(RobotProgramEditor& robot) : m_robot(robot) {}

std::string ManualControl::RobotName() const { return m_robot.DeviceName(); }
std::string ManualControl::Caption() const { return RobotName() + " Manual Control"; }

// The bound comes from a per-axis table for both Osprane models and is 255 for a Corvin. An axis
// outside 0..kAxes-1 gets 0, so clamping against it pins the value at 0.
int ManualControl::Maximum(int axis) const {
  static constexpr std::array<int, kAxes> kOsprane = {9000, 5500, 9950, 1600, 1600};
  if (axis < 0 || axis >= kAxes) return 0;
  const auto model = m_robot.Model();
  return model && IsOsprane(*model) ? kOsprane[static_cast<std::size_t>(axis)] : 255;
}

int ManualControl::Target(int axis) const {
  return m_robot.CurrentLineValues().values.at(static_cast<std::size_t>(axis));
}

// Open must come before MoveSlider, which does nothing until m_armed is set. The sliders start at
// the reported position, so the commanded position equals where the arm stands and nothing moves
// when the dialog opens. For example, an actual 9100 on an Osprane's axis 0 is clamped to 9000.
void ManualControl::Open() {
  for (int i = 0; i < kAxes; ++i) {
    const auto ui = static_cast<std::size_t>(i);
    m_sliders[ui] = std::clamp<int>(m_robot.Status[st::kActual + ui], 0, Maximum(i));
    m_robot.Status[ui] = static_cast<std::int16_t>(m_sliders[ui]);
  }
  m_armed = true;
  m_robot.Status[30] = 1;
}

void ManualControl::MoveSlider(int axis, int value) {
  if (!m_armed || m_closed || axis < 0 || axis >= kAxes) return;
  const auto ui = static_cast<std::size_t>(axis);
  // Moving a slider takes the robot out of any other teach mode first. Otherwise that mode's tick
  // would overwrite the commanded axis.
  m_robot.SwitchToKeyboard();
  m_sliders[ui] = std::clamp(value, 0, Maximum(axis));
  m_robot.Status[ui] = static_cast<std::int16_t>(m_sliders[ui]);
  const RobotWindowServices* services = m_robot.Services();
  if (services && services->Io && m_robot.DeviceIndex() >= 0)
    services->Io->SendRobotTargets(static_cast<std::int16_t>(m_robot.DeviceIndex()), m_robot.Status);
}

// The sliders follow the commanded values, not the actual ones. A jam, zeroing request or lost
// connection closes the dialog without sending anything.
void ManualControl::Refresh() {
  if (m_closed) return;
  for (int i = 0; i < kAxes; ++i) {
    const auto ui = static_cast<std::size_t>(i);
    m_sliders[ui] = std::clamp<int>(m_robot.Status[ui], 0, Maximum(i));
  }
  if (m_robot.Status[st::kMode] >= teach::kJammed ||
      m_robot.Status[st::kConnection] != hardware::connection::kOnline)
    m_closed = true;
}

void ManualControl::Ok() {
  m_robot.SetTeachMode(teach::kKeyboard);
  m_robot.Status[30] = 0;
  m_closed = true;
}

// Unlike Ok, Cancel leaves the robot offline, so GoOnline's later reads see it offline and the arm
// is not driven toward the line.
void ManualControl::Cancel() {
  m_robot.SetTeachMode(teach::kKeyboard);
  m_robot.Status[30] = 0;
  if (RobotControl* control = m_robot.Control()) control->SetOffline();
  m_closed = true;
}

// --- Jog dialogs ------------------------------------------------------------------------------

std::string JogDialog::RobotName() const { return m_robot.DeviceName(); }

bool JogDialog::Online() const { return m_robot.Status[st::kConnection] == hardware::connection::kOnline; }

std::int16_t JogDialog::Mode() const { return m_robot.Status[st::kMode]; }

void JogDialog::Command(std::uint8_t value) {
  const RobotWindowServices* services = m_robot.Services();
  const int device = m_robot.DeviceIndex();
  if (services && services->Io && device >= 0 &&
      services->Io->ControllerReachable(static_cast<std::int16_t>(device)))
    services->Io->SendRobotCommand(static_cast<std::int16_t>(device), armcommand::kRegister, value);
}

void JogDialog::RequestNewPosition() { m_robot.RunCommand("NewPos"); }

// Only one jog is held at a time. Pressing the held button again is ignored, while a different
// button first sends the stop command for the held one.
void JogDialog::Press(int button) {
  if (m_closed || !m_enabled || button < 0 || button >= ButtonCount()) return;
  if (m_held == button) return;  // a key's auto-repeat
  if (m_held >= 0) Release();
  m_held = button;
  Command(JogCommand(button));
}

void JogDialog::Release() {
  if (m_held < 0) return;
  m_held = -1;
  Command(armcommand::kStopJog);
}

// Clearing DialogOpen lets the next tick open a new jam or zeroing dialog if the robot still
// reports that mode.
void JogDialog::Close() {
  Release();
  m_closed = true;
  if (RobotControl* control = m_robot.Control()) control->DialogOpen = false;
}

std::string_view OspraneJogDialog::ButtonCaption(int button) const {
  return button >= 0 && button < kButtons ? kCaptions[static_cast<std::size_t>(button)] : std::string_view{};
}

// Buttons 0..5 map to the even commands 10..20, and buttons 6 and up skip ahead. For example,
// button 6 gives 34 and button 7 gives 36.
std::uint8_t OspraneJogDialog::JogCommand(int button) const {
  return static_cast<std::uint8_t>(button < 6 ? 2 * button + 10 : 2 * button + 22);
}

// A held jog is stopped before the jam release is sent. The new-position request then makes the
// window send its line again once the robot is free.
void ArmJamDialog::Ok() {
  if (m_closed) return;
  Release();
  Command(armcommand::kReleaseJam);
  RequestNewPosition();
  Close();
}

void ArmJamDialog::Refresh() {
  if (m_closed) return;
  if (!Online() || Mode() != teach::kJammed) Close();
}

// m_enabled is cleared after the command, so a second Zero press sends nothing more. The dialog
// then waits for Refresh to see the mode change.
void OspraneZeroingDialog::Zero() {
  if (m_closed || !m_enabled) return;
  Release();
  Command(armcommand::kStartZeroing);
  m_enabled = false;
}

// A new position is requested only when zeroing finished while the robot was still online.
void OspraneZeroingDialog::Refresh() {
  if (m_closed) return;
  if (!Online()) {
    Close();  // a robot that went offline gets no new position
  } else if (Mode() != teach::kNeedsZeroing) {
    RequestNewPosition();
    Close();
  }
}

std::string PowerOnPrompt::Caption() const { return m_robot.DeviceName(); }

void PowerOnPrompt::Refresh() {
  if (m_robot.Status[kMotorPowerEntry] != 0 ||
      m_robot.Status[st::kConnection] != hardware::connection::kOnline)
    m_closed = true;
}

namespace {

core::IniFile* IniOf(const RobotProgramEditor& robot) {
  const RobotWindowServices* services = robot.Services();
  return services ? services->Ini : nullptr;
}

}  // namespace

// Each direction is read as 1 (positive) unless the file stores 0. Without an ini file, both
// directions keep their member defaults.
KelvarnZeroingDialog::KelvarnZeroingDialog(RobotProgramEditor& robot) : JogDialog(robot) {
  if (const core::IniFile* ini = IniOf(robot)) {
    m_positive1 = ini->ReadInt(robot.DeviceName(), "Zero1", 1) != 0;
    m_positive2 = ini->ReadInt(robot.DeviceName(), "Zero2", 1) != 0;
  }
}

// Captions alternate by button parity, so every even button shares one move caption and every odd
// button shares the other.
std::string_view KelvarnZeroingDialog::ButtonCaption(int button) const {
  return button >= 0 && button < kButtons ? kMoveCaptions[static_cast<std::size_t>(button % 2)]
                                          : std::string_view{};
}

std::uint8_t KelvarnZeroingDialog::JogCommand(int button) const {
  return static_cast<std::uint8_t>(2 * button + 10);
}

// Axis 1 sets the first direction, and any other axis number sets the second.
void KelvarnZeroingDialog::ChooseDirection(int axis, bool positive) {
  if (!m_enabled || m_closed) return;
  (axis == 1 ? m_positive1 : m_positive2) = positive;
}

// The four direction pairs give four commands. The first direction picks the base command, and a
// positive second direction adds 4.
std::uint8_t KelvarnZeroingDialog::ZeroCommand() const {
  const int base = m_positive1 ? armcommand::kReleaseJam : armcommand::kStartZeroing;
  return static_cast<std::uint8_t>(base + (m_positive2 ? 4 : 0));
}

void KelvarnZeroingDialog::Zero() {
  if (m_closed || !m_enabled) return;
  Release();
  // The directions are written before the command is sent, so the next dialog for this device
  // starts from the same choices.
  if (core::IniFile* ini = IniOf(m_robot)) {
    try {
      ini->WriteText(m_robot.DeviceName(), "Zero1", m_positive1 ? "1" : "0");
      ini->WriteText(m_robot.DeviceName(), "Zero2", m_positive2 ? "1" : "0");
    } catch (const std::exception&) {
      // The choices are only remembered for next time; zeroing goes on.
    }
  }
  Command(ZeroCommand());
  m_enabled = false;
}

// While motor power reads 0, a power-on prompt is kept open, and m_promptsOpened counts each new
// one. The prompt is dropped as soon as it closes itself, the robot goes offline, or zeroing ends.
void KelvarnZeroingDialog::Refresh() {
  if (m_closed) return;
  if (m_prompt) {
    m_prompt->Refresh();
    if (m_prompt->Closed()) m_prompt.reset();
  }
  if (!Online()) {
    m_prompt.reset();
    Close();
    return;
  }
  if (!m_prompt && m_robot.Status[kMotorPowerEntry] == 0) {
    m_prompt = std::make_unique<PowerOnPrompt>(m_robot);
    ++m_promptsOpened;
  }
  if (Mode() != teach::kNeedsZeroing) {
    m_prompt.reset();
    RequestNewPosition();
    Close();
  }
}

// --- Arm-jam options -----------------------------------------------------------------------------

namespace {

void SetArmJamsOf(hardware::IoLayer& io, core::Prompts& prompts, std::int16_t device, const std::string& name,
                  bool enable) {
  if (!io.ControllerReachable(device)) {
    prompts.Message(name + " is not connected", "ARM JAM OPTIONS");
    return;
  }
  io.SendRobotCommand(device, armcommand::kRegister,
                      enable ? armcommand::kEnableJams : armcommand::kDisableJams);
  prompts.Message(enable ? "Arm jams are now enabled" : "Arm jams are now disabled",
                  name + " ARM JAM OPTIONS");
}

}  // namespace

void SetArmJams(core::Workcell& cell, hardware::IoLayer& io, core::Prompts& prompts, bool enable) {
  // The device index sent to the I/O layer is the entry's position in the work cell. Devices that
  // are not Osprane kinds get no command and no message.
  for (std::size_t d = 0; d < cell.Devices.size(); ++d) {
    const core::DeviceEntry& entry = cell.Devices[d];
    if (entry.Kind != core::kind::kOsprane && entry.Kind != core::kind::kOspranePlus) continue;
    SetArmJamsOf(io, prompts, static_cast<std::int16_t>(d), entry.Name, enable);
  }
}

void SetArmJams(RobotProgramEditor& robot, core::Prompts& prompts, bool enable) {
  const RobotWindowServices* services = robot.Services();
  // A window without I/O or without a device index reports the robot as not connected, just as an
  // unreachable controller does.
  if (!services || !services->Io || robot.DeviceIndex() < 0) {
    prompts.Message(robot.DeviceName() + " is not connected", "ARM JAM OPTIONS");
    return;
  }
  SetArmJamsOf(*services->Io, prompts, static_cast<std::int16_t>(robot.DeviceIndex()), robot.DeviceName(),
               enable);
}

// --- Without windows -----------------------------------------------------------------------------

void HeadlessRobotDialogs::RunManualControl(ManualControl& dialog) {
  // Open, then Cancel, leaves the axes where they stand and sets the robot offline. So going
  // online without windows never drives the arm toward the line.
  dialog.Open();
  m_prompts.Message(std::string(ManualControl::kText) +
                        "\n\nNobody can move the axes here: " + dialog.RobotName() + " stays OFFLINE.",
                    dialog.Caption());
  dialog.Cancel();
}

void HeadlessRobotDialogs::OpenJamDialog(RobotProgramEditor& robot) {
  // The dialog is built only for its caption. The control's DialogOpen stays set until the tick
  // sees the robot leave the jam.
  const ArmJamDialog dialog(robot);
  m_prompts.Message(ArmJamDialog::kText, dialog.Caption());
}

void HeadlessRobotDialogs::OpenZeroingDialog(RobotProgramEditor& robot) {
  const OspraneZeroingDialog dialog(robot);
  m_prompts.Message(OspraneZeroingDialog::kText, dialog.Caption());
}

void HeadlessRobotDialogs::OpenKelvarnZeroingDialog(RobotProgramEditor& /*robot*/) {
  m_prompts.Message(KelvarnZeroingDialog::kText, KelvarnZeroingDialog::kCaption);
}

}  // namespace teska::robots
