#include "robots/RobotDialogs.h"

#include <algorithm>

#include "core/DeviceKinds.h"
#include "core/Prompts.h"
#include "hardware/IoLayer.h"
#include "robots/RobotControl.h"
#include "robots/RobotProgramEditor.h"

namespace teska::robots {

namespace st = hardware::status;

ManualControl::ManualControl(RobotProgramEditor& robot) : m_robot(robot) {}

std::string ManualControl::RobotName() const { return m_robot.DeviceName(); }
std::string ManualControl::Caption() const { return RobotName() + " Manual Control"; }

int ManualControl::Maximum(int axis) const {
  static constexpr std::array<int, kAxes> kOsprane = {9000, 5500, 9950, 1600, 1600};
  if (axis < 0 || axis >= kAxes) return 0;
  const auto model = m_robot.Model();
  return model && IsOsprane(*model) ? kOsprane[static_cast<std::size_t>(axis)] : 255;
}

int ManualControl::Target(int axis) const {
  return m_robot.CurrentLineValues().values.at(static_cast<std::size_t>(axis));
}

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
  m_robot.SwitchToKeyboard();
  m_sliders[ui] = std::clamp(value, 0, Maximum(axis));
  m_robot.Status[ui] = static_cast<std::int16_t>(m_sliders[ui]);
  const RobotWindowServices* services = m_robot.Services();
  if (services && services->Io && m_robot.DeviceIndex() >= 0)
    services->Io->SendRobotTargets(static_cast<std::int16_t>(m_robot.DeviceIndex()), m_robot.Status);
}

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

void ManualControl::Cancel() {
  m_robot.SetTeachMode(teach::kKeyboard);
  m_robot.Status[30] = 0;
  if (RobotControl* control = m_robot.Control()) control->SetOffline();
  m_closed = true;
}

void HeadlessRobotDialogs::RunManualControl(ManualControl& dialog) {
  dialog.Open();
  m_prompts.Message(std::string(ManualControl::kText) +
                        "\n\nNobody can move the axes here: " + dialog.RobotName() + " stays OFFLINE.",
                    dialog.Caption());
  dialog.Cancel();
}

void HeadlessRobotDialogs::OpenJamDialog(RobotProgramEditor& robot) {
  m_prompts.Message(
      "The Osprane robot is jammed. Move the arm to a safe position, using either the pendant or "
      "buttons above, and then press OK.",
      robot.DeviceName() + " JAMMED");
}

void HeadlessRobotDialogs::OpenZeroingDialog(RobotProgramEditor& robot) {
  m_prompts.Message(
      "The Osprane robot requires zeroing. Move the arm to a safe position, using either the "
      "pendant or buttons above, and then press ZERO.",
      robot.DeviceName() + " ZEROING");
}

}  // namespace teska::robots
