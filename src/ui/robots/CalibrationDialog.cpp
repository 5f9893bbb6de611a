/*
 * Builds and runs the Cartesian calibration dialog over a CalibrationDialogModel, which holds
 * every value while the widgets only mirror and forward it. Slider and gripper edits go to the
 * model as they happen, the buttons call Ok, Cancel or Default, and a 500 ms timer calls Refresh
 * and rejects the dialog when that fails. RunRobotCalibration wraps the dialog in a hold on the
 * robot window's device timers, and CalibrateRobot reaches it only through AskReferencePosition's
 * callback.
 */
#include "ui/robots/CalibrationDialog.h"

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <array>
#include <string>

#include "core/Workcell.h"
#include "platform/QtText.h"
#include "robots/RobotCalibration.h"
#include "robots/RobotDialogs.h"
#include "robots/RobotProgramEditor.h"

namespace teska::ui {

using platform::Q;

namespace {

// Null for a slot outside RobotWindows, for a window that is not a RobotProgramEditor, or for one
// without services; callers then simply skip the timer hold.
robots::RobotDialogs* DialogsOf(core::Workcell& cell, int slot) {
  if (slot < 0 || slot >= static_cast<int>(cell.RobotWindows.size())) return nullptr;
  auto* robot =
      dynamic_cast<robots::RobotProgramEditor*>(cell.RobotWindows[static_cast<std::size_t>(slot)].get());
  return robot && robot->Services() ? robot->Services()->Dialogs : nullptr;
}

}  // namespace

void RunCalibrationDialog(robots::CalibrationDialogModel& model, core::Prompts& prompts, QWidget* parent) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("CartesianCalibration"));
  dialog.setWindowTitle(QStringLiteral("Cartesian Calibration"));
  auto* layout = new QVBoxLayout(&dialog);
  auto* text = new QLabel(Q(robots::CalibrationInstruction(model.Kind())), &dialog);
  text->setWordWrap(true);
  layout->addWidget(text);

  // One range and one caption per axis, both chosen by the model's kind; the loop below reads
  // three entries from each.
  const auto ranges = robots::CalibrationSliders(model.Kind());
  const auto captions = robots::CalibrationSliderCaptions(model.Kind());
  std::array<QSlider*, 3> sliders{};
  auto* grid = new QGridLayout;
  for (int i = 0; i < 3; ++i) {
    const auto axis = static_cast<std::size_t>(i);
    auto* slider = new QSlider(Qt::Horizontal, &dialog);
    slider->setObjectName(QStringLiteral("Axis%1").arg(i));
    slider->setRange(ranges[axis].Lower, ranges[axis].Upper);
    slider->setValue(model.Slider(i));
    auto* value = new QLabel(QString::number(model.Slider(i)), &dialog);
    grid->addWidget(new QLabel(Q(captions[axis]), &dialog), i, 0);
    grid->addWidget(slider, i, 1);
    grid->addWidget(value, i, 2);
    // The label follows every value, but the model moves only on a real difference, so setting a
    // slider to the model's own value does not call MoveSlider a second time.
    QObject::connect(slider, &QSlider::valueChanged, &dialog, [&model, i, value](int v) {
      value->setText(QString::number(v));
      if (model.Slider(i) != v) model.MoveSlider(i, v);
    });
    sliders[axis] = slider;
  }
  layout->addLayout(grid);

  QComboBox* grippers = nullptr;
  QSpinBox* length = nullptr;
  // The gripper row exists only for an Osprane; otherwise grippers and length stay null, which the
  // Default handler checks before touching them.
  if (model.IsOsprane()) {
    auto* row = new QHBoxLayout;
    grippers = new QComboBox(&dialog);
    grippers->setObjectName(QStringLiteral("Gripper"));
    for (const std::string_view name : robots::kGripperNames) grippers->addItem(Q(name));
    grippers->setCurrentIndex(model.GripType());
    length = new QSpinBox(&dialog);
    length->setObjectName(QStringLiteral("GripLength"));
    length->setRange(robots::kMinGripLength, robots::kMaxGripLength);
    length->setValue(model.GripLength());
    length->setEnabled(model.GripLengthEditable());
    row->addWidget(new QLabel(QStringLiteral("Gripper"), &dialog));
    row->addWidget(grippers);
    row->addWidget(length);
    layout->addLayout(row);
    // A new gripper can change both whether its length is editable and the length itself, so the
    // spin box is reread from the model after each choice.
    QObject::connect(grippers, &QComboBox::currentIndexChanged, &dialog, [&model, length](int type) {
      model.ChooseGripper(type);
      length->setEnabled(model.GripLengthEditable());
      length->setValue(model.GripLength());
    });
    // The length is passed on only while editable and different, so rereading it after a gripper
    // change or Default does not write the model's own value back.
    QObject::connect(length, &QSpinBox::valueChanged, &dialog, [&model](int v) {
      if (model.GripLengthEditable() && model.GripLength() != v) model.SetGripLength(v);
    });
  }

  auto* ok = new QPushButton(QStringLiteral("&OK"), &dialog);
  auto* cancel = new QPushButton(QStringLiteral("&Cancel"), &dialog);
  auto* defaults = new QPushButton(QStringLiteral("&Default"), &dialog);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addWidget(defaults);
  layout->addLayout(buttons);
  QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
    model.Ok();
    dialog.accept();
  });
  QObject::connect(cancel, &QPushButton::clicked, &dialog, [&] {
    model.Cancel();
    dialog.reject();
  });
  // The model resets first, then the sliders and gripper list are reloaded with their signals
  // blocked, so the reload does not reach MoveSlider or ChooseGripper.
  QObject::connect(defaults, &QPushButton::clicked, &dialog, [&] {
    model.Default();
    for (int i = 0; i < 3; ++i) {
      const QSignalBlocker block(sliders[static_cast<std::size_t>(i)]);
      sliders[static_cast<std::size_t>(i)]->setValue(model.Slider(i));
    }
    if (grippers) {
      const QSignalBlocker block(grippers);
      grippers->setCurrentIndex(model.GripType());
      length->setEnabled(model.GripLengthEditable());
      length->setValue(model.GripLength());
    }
  });

  // The refresh: a robot that is not online closes the dialog with the old
  // calibration; otherwise the arm's counts become f0, f1, f2.
  QTimer refresh;
  // Refresh gets the prompts; a false result rejects the dialog, which then ends in the cancel
  // check after exec.
  QObject::connect(&refresh, &QTimer::timeout, &dialog, [&] {
    if (!model.Refresh(prompts)) dialog.reject();
  });
  // The model is opened before the timer starts, so no refresh runs against an unopened model.
  model.Open();
  refresh.start(500);
  // Any ending other than OK (Escape, the close box, a failed refresh) cancels the model unless it
  // already reports itself closed.
  if (dialog.exec() != QDialog::Accepted && !model.Closed()) model.Cancel();
}

void RunRobotCalibration(core::Workcell& cell, int slot, core::Prompts& prompts, QWidget* parent) {
  robots::CalibrationDialogModel model(cell, slot);
  robots::RobotDialogs* dialogs = DialogsOf(cell, slot);
  // exec blocks inside RunCalibrationDialog, so the timers resume only after the dialog has
  // closed; without dialogs nothing is held.
  if (dialogs) dialogs->SuspendDeviceTimers(true);
  RunCalibrationDialog(model, prompts, parent);
  if (dialogs) dialogs->SuspendDeviceTimers(false);
}

void CalibrateRobot(core::Workcell& cell, int slot, core::Prompts& prompts, QWidget* parent) {
  // The calibration runs only from the callback handed to AskReferencePosition, with cell, slot,
  // prompts and parent captured by reference.
  robots::AskReferencePosition(cell, slot, prompts,
                               [&] { RunRobotCalibration(cell, slot, prompts, parent); });
}

}  // namespace teska::ui
