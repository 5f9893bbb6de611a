/*
 * Qt front ends of the robot dialogs: each builds a modal QDialog over a model from robots,
 * forwards widget events to it, and polls it with a QTimer (500 ms, or 50 ms for recording) that
 * ends the dialog when the model says so. Jam, zeroing, recording and Kelvarn zeroing dialogs are
 * deferred with QTimer::singleShot(0) and the parent as context, so they open after the current
 * call returns and are dropped if the parent is destroyed first. The jog dialogs share JogButton
 * for press-and-hold buttons and RunJogDialog for the missing close box, the refresh and the
 * model's final Close.
 */
#include "ui/robots/QtRobotDialogs.h"

#include <QAction>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include "hardware/IoLayer.h"
#include "platform/QtText.h"
#include "robots/RobotControl.h"
#include "robots/RobotDialogs.h"
#include "robots/RobotProgramEditor.h"
#include "ui/robots/RobotLinkOptionsDialog.h"

namespace teska::ui {

using platform::Q;

// The model is opened before the sliders are built, so their ranges, values and targets come from
// the opened model.
void QtRobotDialogs::RunManualControl(robots::ManualControl& model) {
  QDialog dialog(m_parent);
  dialog.setObjectName(QStringLiteral("RobotDialogManualControl"));
  dialog.setWindowTitle(Q(model.Caption()));
  auto* layout = new QVBoxLayout(&dialog);
  auto* text = new QLabel(Q(std::string(robots::ManualControl::kText)), &dialog);
  text->setWordWrap(true);
  layout->addWidget(text);
  model.Open();
  std::array<QSlider*, robots::ManualControl::kAxes> sliders{};
  auto* grid = new QGridLayout;
  for (int i = 0; i < robots::ManualControl::kAxes; ++i) {
    auto* slider = new QSlider(Qt::Horizontal, &dialog);
    slider->setObjectName(QStringLiteral("Axis%1").arg(i));
    slider->setRange(0, model.Maximum(i));
    slider->setValue(model.Slider(i));
    // Each axis takes two grid rows: the target arrow in row 2i above its slider in row 2i+1.
    auto* arrow = new QLabel(QStringLiteral("\u25BC %1").arg(model.Target(i)), &dialog);
    grid->addWidget(new QLabel(QStringLiteral("Axis %1").arg(i), &dialog), 2 * i + 1, 0);
    grid->addWidget(arrow, 2 * i, 1);
    grid->addWidget(slider, 2 * i + 1, 1);
    // The equality guard keeps the refresh's setValue below from being sent back to the model as a
    // move.
    QObject::connect(slider, &QSlider::valueChanged, &dialog, [&model, i](int v) {
      if (model.Slider(i) != v) model.MoveSlider(i, v);
    });
    sliders[static_cast<std::size_t>(i)] = slider;
  }
  layout->addLayout(grid);
  auto* ok = new QPushButton(QStringLiteral("&OK"), &dialog);
  auto* cancel = new QPushButton(QStringLiteral("&Cancel"), &dialog);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
    model.Ok();
    dialog.accept();
  });
  QObject::connect(cancel, &QPushButton::clicked, &dialog, [&] {
    model.Cancel();
    dialog.reject();
  });
  // The panel refresh: the sliders follow the commanded values; a jam, a
  // zeroing request or the robot going offline closes the dialog.
  QTimer refresh;
  QObject::connect(&refresh, &QTimer::timeout, &dialog, [&] {
    model.Refresh();
    for (int i = 0; i < robots::ManualControl::kAxes; ++i) {
      QSlider* s = sliders[static_cast<std::size_t>(i)];
      // A slider the user is holding is left alone; otherwise it follows the model, and the guard
      // above then stops that setValue from moving the model again.
      if (!s->isSliderDown() && s->value() != model.Slider(i)) s->setValue(model.Slider(i));
    }
    if (model.Closed()) dialog.reject();
  });
  refresh.start(500);
  // Any ending other than OK cancels the model, unless it already closed itself through the
  // refresh.
  if (dialog.exec() != QDialog::Accepted && !model.Closed()) model.Cancel();
}

// Both open through OpenJogDialog; the flag chooses the jam model or the zeroing model.
void QtRobotDialogs::OpenJamDialog(robots::RobotProgramEditor& robot) { OpenJogDialog(robot, true); }
void QtRobotDialogs::OpenZeroingDialog(robots::RobotProgramEditor& robot) { OpenJogDialog(robot, false); }

namespace {

// A jog button: its command goes while it is held (mouse, or the space bar on
// the focused button) and the stop when it is let go.
QPushButton* JogButton(robots::JogDialog& model, int b, QWidget* parent) {
  // With autoDefault off, a focused jog button does not become the dialog's default for Enter.
  auto* button = new QPushButton(Q(std::string(model.ButtonCaption(b))), parent);
  button->setObjectName(QStringLiteral("Jog%1").arg(b));
  button->setAutoDefault(false);
  QObject::connect(button, &QPushButton::pressed, parent, [&model, b] { model.Press(b); });
  QObject::connect(button, &QPushButton::released, parent, [&model] { model.Release(); });
  return button;
}

// The modal frame of the jam and zeroing dialogs: no close box, the shared
// 500 ms refresh, the model told when the dialog goes.
void RunJogDialog(QDialog& dialog, robots::JogDialog& model, const std::function<void()>& refreshed) {
  // The close box is removed, so the dialog ends only by its own controls or by the refresh.
  dialog.setWindowFlags((dialog.windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint);
  QTimer refresh;
  QObject::connect(&refresh, &QTimer::timeout, &dialog, [&] {
    model.Refresh();
    if (refreshed) refreshed();
    // Checked after the extra callback, so that callback still sees the last refresh before the
    // dialog closes.
    if (model.Closed()) dialog.accept();
  });
  refresh.start(500);
  dialog.exec();
  // Close runs after every way exec can end, whether accept, reject or menu Exit.
  model.Close();
}

}  // namespace

// Opened after the tick that found the jam or zeroing request, modal, with the
// robot windows ticking under it.
void QtRobotDialogs::OpenJogDialog(robots::RobotProgramEditor& robot, bool jam) {
  // The members are copied to locals before deferring, so the lambda never touches this; robot is
  // captured by reference and must still exist when it runs.
  QPointer<QWidget> parent = m_parent;
  core::Prompts* prompts = m_prompts;
  const bool serviceMenus = ServiceMenus;
  QTimer::singleShot(0, parent, [parent, &robot, jam, prompts, serviceMenus] {
    // The pointer holds either derived type; the static_casts below rely on jam alone to know
    // which one.
    std::unique_ptr<robots::OspraneJogDialog> model;
    if (jam) {
      model = std::make_unique<robots::ArmJamDialog>(robot);
    } else {
      model = std::make_unique<robots::OspraneZeroingDialog>(robot);
    }
    QDialog dialog(parent);
    dialog.setObjectName(jam ? QStringLiteral("RobotDialogJam") : QStringLiteral("RobotDialogZeroing"));
    dialog.setWindowTitle(jam ? Q(static_cast<robots::ArmJamDialog&>(*model).Caption())
                              : Q(static_cast<robots::OspraneZeroingDialog&>(*model).Caption()));
    auto* layout = new QVBoxLayout(&dialog);
    // The Options menu appears only for zeroing, and only with service menus on and prompts
    // available.
    if (!jam && serviceMenus && prompts) {
      auto* bar = new QMenuBar(&dialog);
      QMenu* options = bar->addMenu(QStringLiteral("&Options"));
      QObject::connect(options->addAction(QStringLiteral("&Enable jams")), &QAction::triggered, &dialog,
                       [&robot, prompts] { robots::SetArmJams(robot, *prompts, true); });
      QObject::connect(options->addAction(QStringLiteral("&Disable jams")), &QAction::triggered, &dialog,
                       [&robot, prompts] { robots::SetArmJams(robot, *prompts, false); });
      QObject::connect(options->addAction(QStringLiteral("&Exit")), &QAction::triggered, &dialog,
                       &QDialog::reject);
      layout->setMenuBar(bar);
    }
    auto* grid = new QGridLayout;
    QList<QPushButton*> buttons;
    for (int b = 0; b < model->ButtonCount(); ++b) {
      QPushButton* button = JogButton(*model, b, &dialog);
      // Two buttons per row: button 3 goes to row 1, column 1.
      grid->addWidget(button, b / 2, b % 2);
      buttons << button;
    }
    layout->addLayout(grid);
    QList<QLabel*> jammed;
    if (jam) {
      // One hidden label per axis, shown or hidden on each refresh from AxisJammed.
      for (int axis = 0; axis < robots::ArmJamDialog::kAxisLabels; ++axis) {
        auto* label = new QLabel(Q(robots::ArmJamDialog::AxisLabel(axis)), &dialog);
        label->setVisible(false);
        layout->addWidget(label);
        jammed << label;
      }
    } else {
      auto* note = new QLabel(Q(std::string(robots::OspraneZeroingDialog::kPictureNote)), &dialog);
      note->setObjectName(QStringLiteral("PictureNote"));
      layout->addWidget(note);
    }
    auto* text = new QLabel(
        Q(std::string(jam ? robots::ArmJamDialog::kText : robots::OspraneZeroingDialog::kText)), &dialog);
    text->setWordWrap(true);
    layout->addWidget(text);
    // For a jam, OK is the default button and ends the dialog; for zeroing, ZERO starts the
    // zeroing and disables every jog button and itself, and the dialog stays until the refresh
    // finds the model closed or Exit is chosen.
    auto* finish = new QPushButton(jam ? QStringLiteral("&OK") : QStringLiteral("ZERO"), &dialog);
    finish->setObjectName(QStringLiteral("Finish"));
    finish->setDefault(jam);
    layout->addWidget(finish);
    QObject::connect(finish, &QPushButton::clicked, &dialog, [&] {
      if (jam) {
        static_cast<robots::ArmJamDialog&>(*model).Ok();
        dialog.accept();
      } else {
        static_cast<robots::OspraneZeroingDialog&>(*model).Zero();
        for (QPushButton* b : buttons) b->setEnabled(false);
        finish->setEnabled(false);
      }
    });
    // Only the jam dialog needs work on each refresh: the jammed-axis labels.
    RunJogDialog(dialog, *model, [&] {
      if (!jam) return;
      const auto& jamModel = static_cast<const robots::ArmJamDialog&>(*model);
      for (int axis = 0; axis < static_cast<int>(jammed.size()); ++axis)
        jammed[axis]->setVisible(jamModel.AxisJammed(axis));
    });
  });
}

// The robot is not used; true only when the options dialog was accepted.
bool QtRobotDialogs::EditLinkOptions(robots::RobotProgramEditor&, core::LinkSettings& settings) {
  RobotLinkOptionsDialog dialog(settings, m_parent);
  return dialog.exec() == QDialog::Accepted;
}

void QtRobotDialogs::OpenRecording(robots::RobotProgramEditor& robot) {
  QPointer<QWidget> parent = m_parent;
  // Deferred like the jog dialogs, with the parent as context.
  QTimer::singleShot(0, parent, [parent, &robot] {
    // Fixed border, no control box: only the button ends it.
    QDialog dialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                               Qt::WindowTitleHint);
    dialog.setObjectName(QStringLiteral("RobotDialogRecording"));
    dialog.setWindowTitle(QStringLiteral("Brisquel"));
    auto* layout = new QVBoxLayout(&dialog);
    // The caption comes from the recording state and is reread after each press.
    auto* button = new QPushButton(Q(std::string(robot.Recording().ButtonCaption())), &dialog);
    button->setObjectName(QStringLiteral("RecordingButton"));
    button->setDefault(true);
    layout->addWidget(button);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    QObject::connect(button, &QPushButton::clicked, &dialog, [&robot, button] {
      robot.PressRecordingButton();
      button->setText(Q(std::string(robot.Recording().ButtonCaption())));
    });
    // The robot's tick closes the recording when the buffer is full.
    QTimer watch;
    // Polls every 50 ms and accepts once the recording is back to Idle.
    QObject::connect(&watch, &QTimer::timeout, &dialog, [&robot, &dialog] {
      if (robot.Recording().Current() == robots::TeachRecording::State::Idle) dialog.accept();
    });
    watch.start(50);
    // Escape ends it as the button would, so the window's timer never stays stopped.
    QObject::connect(&dialog, &QDialog::rejected, &dialog, [&robot] { robot.CloseRecording(); });
    dialog.exec();
  });
}

void QtRobotDialogs::OpenKelvarnZeroingDialog(robots::RobotProgramEditor& robot) {
  QPointer<QWidget> parent = m_parent;
  QTimer::singleShot(0, parent, [parent, &robot] {
    // The model lives on the lambda's stack for as long as exec runs.
    robots::KelvarnZeroingDialog model(robot);
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("RobotDialogKelvarnZeroing"));
    dialog.setWindowTitle(Q(std::string(robots::KelvarnZeroingDialog::kCaption)));
    auto* layout = new QVBoxLayout(&dialog);
    QList<QPushButton*> buttons;
    QList<QRadioButton*> choices;
    // "Axis 2" first, then "Axis 1"; buttons 0, 1 move axis 1, 2, 3 axis 2.
    for (const int axis : {2, 1}) {
      auto* frame = new QGroupBox(QStringLiteral("Axis %1").arg(axis), &dialog);
      auto* grid = new QGridLayout(frame);
      for (int side = 0; side < 2; ++side) {
        // Button index 2*(axis-1)+side: axis 2 gets 2 and 3, axis 1 gets 0 and 1.
        QPushButton* button = JogButton(model, 2 * (axis - 1) + side, frame);
        grid->addWidget(button, 0, side);
        buttons << button;
        auto* choice =
            new QRadioButton(Q(std::string(robots::KelvarnZeroingDialog::kZeroCaptions[side])), frame);
        choice->setObjectName(QStringLiteral("Zero%1%2").arg(axis).arg(side == 1 ? '+' : '-'));
        // Side 1 is the '+' choice, so it is checked when ZeroPositive is true for that axis.
        choice->setChecked(model.ZeroPositive(axis) == (side == 1));
        // Only the radio turning on reports, so the partner turning off does not undo the choice.
        QObject::connect(choice, &QRadioButton::toggled, frame, [&model, axis, side](bool on) {
          if (on) model.ChooseDirection(axis, side == 1);
        });
        grid->addWidget(choice, 1, side);
        choices << choice;
      }
      layout->addWidget(frame);
    }
    auto* text = new QLabel(Q(std::string(robots::KelvarnZeroingDialog::kText)), &dialog);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* zero = new QPushButton(QStringLiteral("ZERO"), &dialog);
    zero->setObjectName(QStringLiteral("Finish"));
    layout->addWidget(zero);
    QObject::connect(zero, &QPushButton::clicked, &dialog, [&] {
      model.Zero();
      for (QPushButton* b : buttons) b->setEnabled(false);
      // After zeroing, only the checked direction of each axis stays enabled, showing what was
      // used.
      for (QRadioButton* c : choices) c->setEnabled(c->isChecked());
      zero->setEnabled(false);
    });
    // The power prompt: a modeless box over the dialog while the model has one.
    QPointer<QMessageBox> power;
    RunJogDialog(dialog, model, [&] {
      robots::PowerOnPrompt* prompt = model.Prompt();
      // The box opens once when a prompt appears and closes when the model drops it.
      if (prompt && !power) {
        power = new QMessageBox(QMessageBox::NoIcon, Q(prompt->Caption()),
                                Q(std::string(robots::PowerOnPrompt::kText)), QMessageBox::NoButton, &dialog);
        power->setObjectName(QStringLiteral("RobotDialogPowerOn"));
        power->setAttribute(Qt::WA_DeleteOnClose);
        power->setWindowFlags((power->windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint);
        power->show();
      } else if (!prompt && power) {
        power->close();
      }
    });
    // A box still open when the dialog ends is closed with it.
    if (power) power->close();
  });
}

}  // namespace teska::ui
