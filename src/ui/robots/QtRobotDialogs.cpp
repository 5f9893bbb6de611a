#include "ui/robots/QtRobotDialogs.h"

#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include "hardware/IoLayer.h"
#include "platform/QtText.h"
#include "robots/RobotControl.h"
#include "robots/RobotProgramEditor.h"

namespace teska::ui {

using platform::Q;

namespace {

constexpr std::uint8_t kCommandRegister = 80;
constexpr std::uint8_t kStopJog = 46;
constexpr std::uint8_t kReleaseJam = 50;
constexpr std::uint8_t kStartZeroing = 48;

void Command(robots::RobotProgramEditor& robot, std::uint8_t value) {
  const robots::RobotWindowServices* services = robot.Services();
  if (services && services->Io && robot.DeviceIndex() >= 0 &&
      services->Io->ControllerReachable(static_cast<std::int16_t>(robot.DeviceIndex())))
    services->Io->SendRobotCommand(static_cast<std::int16_t>(robot.DeviceIndex()), kCommandRegister, value);
}

}  // namespace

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
    auto* arrow = new QLabel(QStringLiteral("\u25BC %1").arg(model.Target(i)), &dialog);
    grid->addWidget(new QLabel(QStringLiteral("Axis %1").arg(i), &dialog), 2 * i + 1, 0);
    grid->addWidget(arrow, 2 * i, 1);
    grid->addWidget(slider, 2 * i + 1, 1);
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
      if (!s->isSliderDown() && s->value() != model.Slider(i)) s->setValue(model.Slider(i));
    }
    if (model.Closed()) dialog.reject();
  });
  refresh.start(500);
  if (dialog.exec() != QDialog::Accepted && !model.Closed()) model.Cancel();
}

void QtRobotDialogs::OpenJamDialog(robots::RobotProgramEditor& robot) { OpenJogDialog(robot, true); }
void QtRobotDialogs::OpenZeroingDialog(robots::RobotProgramEditor& robot) { OpenJogDialog(robot, false); }

// Opened after the tick that found the jam or zeroing request, modal, with the
// robot windows ticking under it.
void QtRobotDialogs::OpenJogDialog(robots::RobotProgramEditor& robot, bool jam) {
  QPointer<QWidget> parent = m_parent;
  QTimer::singleShot(0, parent, [parent, &robot, jam] {
    QDialog dialog(parent);
    dialog.setObjectName(jam ? QStringLiteral("RobotDialogJam") : QStringLiteral("RobotDialogZeroing"));
    dialog.setWindowFlags(dialog.windowFlags() & ~Qt::WindowCloseButtonHint);
    dialog.setWindowTitle(Q(robot.DeviceName()) +
                          (jam ? QStringLiteral(" JAMMED") : QStringLiteral(" ZEROING")));
    auto* layout = new QVBoxLayout(&dialog);
    auto* grid = new QGridLayout;
    static const char* const kCaptions[] = {"0 (-ve)",    "0 (+ve)",   "1 (-ve)",    "1 (+ve)",
                                            "2 (-ve)",    "2 (+ve)",   "Elev (-ve)", "Elev (+ve)",
                                            "Rotn (-ve)", "Rotn (+ve)"};
    QList<QPushButton*> buttons;
    for (int b = 0; b < 10; ++b) {
      auto* button = new QPushButton(QString::fromLatin1(kCaptions[b]), &dialog);
      button->setAutoDefault(false);
      const auto value = static_cast<std::uint8_t>(b < 6 ? 2 * b + 10 : 2 * b + 22);
      QObject::connect(button, &QPushButton::pressed, &dialog, [&robot, value] { Command(robot, value); });
      QObject::connect(button, &QPushButton::released, &dialog, [&robot] { Command(robot, kStopJog); });
      grid->addWidget(button, b / 2, b % 2);
      buttons << button;
    }
    layout->addLayout(grid);
    auto* text =
        new QLabel(jam ? QStringLiteral("The Osprane robot is jammed. Move the arm to a safe position, using "
                                        "either the pendant or buttons above, and then press OK.")
                       : QStringLiteral("The Osprane robot requires zeroing. Move the arm to a safe "
                                        "position, using either the pendant or buttons above, and then "
                                        "press ZERO."),
                   &dialog);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* finish = new QPushButton(jam ? QStringLiteral("&OK") : QStringLiteral("ZERO"), &dialog);
    finish->setDefault(jam);
    layout->addWidget(finish);
    QObject::connect(finish, &QPushButton::clicked, &dialog, [&] {
      if (jam) {
        Command(robot, kReleaseJam);
        robot.RunCommand("NewPos");
        dialog.accept();
      } else {
        Command(robot, kStartZeroing);
        for (QPushButton* b : buttons) b->setEnabled(false);
        finish->setEnabled(false);
      }
    });
    QTimer refresh;
    QObject::connect(&refresh, &QTimer::timeout, &dialog, [&] {
      const bool online = robot.Status[hardware::status::kConnection] == hardware::connection::kOnline;
      const std::int16_t mode = robot.Status[hardware::status::kMode];
      if (!online) {
        dialog.reject();  // a robot that went offline gets no new position
      } else if (mode != (jam ? robots::teach::kJammed : robots::teach::kNeedsZeroing)) {
        if (!jam) robot.RunCommand("NewPos");
        dialog.accept();
      }
    });
    refresh.start(500);
    dialog.exec();
    for (int b = 0; b < 10; ++b) {
      if (buttons[b]->isDown()) Command(robot, kStopJog);
    }
    if (robots::RobotControl* control = robot.Control()) control->DialogOpen = false;
  });
}

}  // namespace teska::ui
