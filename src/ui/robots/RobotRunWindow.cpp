#include "ui/robots/RobotRunWindow.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include "core/Workcell.h"
#include "hardware/IoLayer.h"
#include "robots/RobotControl.h"
#include "robots/RobotProgramEditor.h"
#include "ui/execution/ExecutionWindow.h"

namespace teska::ui {

bool RunRobotSequence(core::Workcell& cell, robots::RobotProgramEditor& editor, bool singleStep,
                      QWidget* parent) {
  robots::RobotControl* control = editor.Control();
  if (!control || !control->Start(singleStep)) return false;
  const robots::RobotWindowServices* services = editor.Services();
  const auto entry = static_cast<std::size_t>(editor.DeviceIndex());
  QPointer<QWidget> focus = QApplication::focusWidget();

  ExecutionWindow window(cell, QStringLiteral("1"), parent);
  window.SetEmergencyStopEnabled(control->Connection() == hardware::connection::kOnline);
  // Pause keeps the run state aside: the robot's ticks then leave it on its
  // line until Continue gives it back.
  std::int16_t pausedRunMode = 0;
  bool paused = false;
  const auto runMode = [&]() -> std::int16_t* {
    return entry < cell.Devices.size() ? &cell.Devices[entry].RunMode : nullptr;
  };
  QObject::connect(&window, &ExecutionWindow::PauseClicked, &window, [&] {
    if (std::int16_t* mode = runMode()) {
      pausedRunMode = *mode;
      *mode = 0;
    }
    paused = true;
    window.SetPaused(true);
  });
  QObject::connect(&window, &ExecutionWindow::ContinueClicked, &window, [&] {
    if (std::int16_t* mode = runMode()) *mode = pausedRunMode;
    paused = false;
    window.SetPaused(false);
  });
  QObject::connect(&window, &ExecutionWindow::EndClicked, &window, [&] { window.CloseAtRunEnd(); });
  QObject::connect(&window, &ExecutionWindow::EmergencyStopClicked, &window, [&] {
    if (services && services->Io && !services->Io->EmergencyStop()) window.CloseAtRunEnd();
  });
  // The run ends when the robot's run state returns to 0 (its end line, a
  // single step answered No, going offline).
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, &window, [&] {
    if (!paused && control->RunState() == 0) window.CloseAtRunEnd();
  });
  watch.start(100);
  window.exec();
  watch.stop();
  // Whatever ended the run, nothing of it goes on: the run states are
  // cleared and an Osprane is told to stop.
  if (paused || control->RunState() != 0) {
    if (services && services->Run) {
      services->Run->StopAllExecution();
    } else if (std::int16_t* mode = runMode()) {
      *mode = 0;
    }
  }
  if (focus) focus->setFocus();
  return true;
}

}  // namespace teska::ui
