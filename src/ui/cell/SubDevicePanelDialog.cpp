/*
 * Shows a SubDevicePanel, which holds the wiring, as a modal dialog that only mirrors its state.
 * Each frame gets a group box with a device list and, unless the frame is a conveyor choice, a
 * line list. A user's pick goes to the panel, and ShowFrame then reads the stored choice back into
 * the boxes. Tick reads the live field once at build and then on the service window's shared tick.
 * Press disables the dialog while the panel runs a button, then shows the result, stroke or focus
 * it returns. accept asks the panel to keep the wiring, and reject has it cancel.
 */
#include "ui/cell/SubDevicePanelDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "platform/QtText.h"
#include "ui/Dialogs.h"
#include "ui/ServiceWindow.h"

namespace teska::ui {

using platform::Q;

namespace {

// A panel has a title bar and nothing to close it with but its buttons.
constexpr Qt::WindowFlags kNoControlBox = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;

QString ButtonText(cell::PanelButton button) {
  switch (button) {
    case cell::PanelButton::Start: return QStringLiteral("Start");
    case cell::PanelButton::Stop: return QStringLiteral("Stop");
    case cell::PanelButton::Increment: return QStringLiteral("Increment");
    case cell::PanelButton::Zero: return QStringLiteral("Zero");
    case cell::PanelButton::Dispense: return QStringLiteral("Dispense");
    case cell::PanelButton::Gauge: return QStringLiteral("Gauge");
    case cell::PanelButton::Calibrate: return QStringLiteral("Calibrate");
  }
  // A PanelButton value outside the cases gets an empty label.
  return {};
}

QStringList ListOf(const std::vector<std::string>& texts) {
  QStringList list;
  for (const std::string& t : texts) list << Q(t);
  return list;
}

}  // namespace

SubDevicePanelDialog::SubDevicePanelDialog(cell::SubDevicePanel& panel, QWidget* parent,
                                           ServiceWindow* service)
    : QDialog(parent, kNoControlBox), m_panel(panel) {
  setObjectName(QStringLiteral("SubDevicePanel"));
  setWindowTitle(Q(panel.Caption()));
  setModal(true);

  const auto& frames = panel.Frames();
  // More than three slots (conveyor, index table) go side by side in two columns.
  const int columns = frames.size() > 3 ? 2 : 1;
  auto* grid = new QGridLayout;
  m_frames.resize(frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const cell::PanelFrame& frame = frames[i];
    FrameWidgets& w = m_frames[i];
    w.Box = new QGroupBox(Q(frame.Caption), this);
    auto* row = new QHBoxLayout(w.Box);
    w.Devices = new QComboBox(w.Box);
    w.Devices->setObjectName(QStringLiteral("Devices%1").arg(frame.Slot));
    w.Devices->setMinimumContentsLength(16);
    w.Devices->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    w.Devices->addItems(ListOf(panel.DeviceList(frame)));
    row->addWidget(w.Devices, 1);
    if (!frame.ConveyorChoice) {
      w.Lines = new QComboBox(w.Box);
      w.Lines->setObjectName(QStringLiteral("Lines%1").arg(frame.Slot));
      w.Lines->setMinimumContentsLength(2);
      row->addWidget(w.Lines);
      row->addWidget(new QLabel(Q(frame.LineLabel), w.Box));
    }
    // Frames fill row by row. With five frames in two columns, frame 3 lands at row 1, column 1
    // and frame 4 at row 2, column 0.
    grid->addWidget(w.Box, static_cast<int>(i) / columns, static_cast<int>(i) % columns);

    // Only the user's own picks are stored: a line shown as a fallback for a
    // stored line the device does not offer stays as stored.
    connect(w.Devices, &QComboBox::activated, this, [this, i](int listIndex) {
      // The frame is fetched again by index inside the handler. ShowFrame then shows what the
      // panel stored, which can differ from the entry the user picked.
      m_panel.ChooseDevice(m_panel.Frames()[i], listIndex);
      ShowFrame(i);
    });
    if (w.Lines) {
      connect(w.Lines, &QComboBox::activated, this, [this, i](int listIndex) {
        m_panel.ChooseLine(m_panel.Frames()[i], listIndex);
        // The line choice can change what the live field reads, so it is read again at once.
        Tick();
      });
    }
    // Fills the lists and selects the stored choices before the dialog is shown.
    ShowFrame(i);
  }

  // The live field, the gauges' "Stroke" and "Result" boxes and the buttons
  // that try the peripheral.
  auto* fields = new QHBoxLayout;
  // A negative LiveFrame means no live field. m_live then stays null, which makes Tick return at
  // once and skips joining the shared tick.
  if (panel.LiveFrame() >= 0) {
    m_live = new QLabel(QStringLiteral("Not Connected"), this);
    m_live->setObjectName(QStringLiteral("LiveField"));
    m_live->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_live->setMinimumWidth(110);
    m_live->setAlignment(Qt::AlignCenter);
    fields->addWidget(m_live);
  }
  // Each box is read-only, is named after its label text, and is the label's buddy, so the label's
  // mnemonic focuses it.
  const auto box = [this, fields](const QString& name, const std::string& text) {
    auto* label = new QLabel(name, this);
    auto* edit = new QLineEdit(Q(text), this);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    edit->setMaximumWidth(90);
    label->setBuddy(edit);
    fields->addWidget(label);
    fields->addWidget(edit);
    return edit;
  };
  if (panel.HasStrokeField()) m_stroke = box(QStringLiteral("Stroke"), panel.StoredStroke());
  if (panel.HasResultField()) {
    m_result = box(QStringLiteral("Result"), panel.StoredReading());
    // The analog gauge's box appears with its first reading.
    if (!panel.HasStrokeField()) {
      // The box is hidden and emptied until Press gets a Result back.
      m_result->setVisible(false);
      m_result->setText({});
    }
  }
  fields->addStretch();
  for (const cell::PanelButton b : panel.Buttons()) {
    auto* button = new QPushButton(ButtonText(b), this);
    button->setAutoDefault(false);
    // b is captured by value, so each button presses its own PanelButton.
    connect(button, &QPushButton::clicked, this, [this, b] { Press(b); });
    fields->addWidget(button);
    // Kept so Button can find the widget by its PanelButton.
    m_buttons.emplace_back(b, button);
  }

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  // The other buttons turn off autoDefault, so Enter goes to OK.
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &SubDevicePanelDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &SubDevicePanelDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(fields);
  layout->addLayout(buttons);

  if (m_live) {
    // The first reading is taken at once. Without a service window no further tick arrives, and
    // the field keeps this value.
    Tick();
    if (service) service->JoinPanelTick(this, [this] { Tick(); });
  }
}

QPushButton* SubDevicePanelDialog::Button(cell::PanelButton button) const {
  // Linear search that returns the first matching button.
  for (const auto& [b, widget] : m_buttons)
    if (b == button) return widget;
  return nullptr;
}

void SubDevicePanelDialog::Tick() {
  // Not while a button waits for its peripheral: the panel reads its lines then.
  if (!m_live || m_ticking || m_panel.Busy()) return;
  m_ticking = true;
  m_live->setText(Q(m_panel.LiveText()));
  m_ticking = false;
}

void SubDevicePanelDialog::Press(cell::PanelButton button) {
  if (m_panel.Busy()) return;
  // The window is disabled while the peripheral works, the pointer an hourglass.
  QPointer<SubDevicePanelDialog> self(this);
  setEnabled(false);
  const cell::PanelOutcome out = m_panel.Press(button);
  if (!self) return;
  setEnabled(true);
  if (out.Result && m_result) {
    m_result->setText(Q(*out.Result));
    m_result->setVisible(true);
  }
  if (out.Stroke && m_stroke) m_stroke->setText(Q(*out.Stroke));
  // A FocusFrame outside the frame list is ignored, and so is a negative one.
  if (out.FocusFrame >= 0 && out.FocusFrame < static_cast<int>(m_frames.size())) {
    m_frames[static_cast<std::size_t>(out.FocusFrame)].Devices->setFocus();
  }
  Tick();
}

void SubDevicePanelDialog::ShowFrame(std::size_t i) {
  const cell::PanelFrame& frame = m_panel.Frames()[i];
  FrameWidgets& w = m_frames[i];
  {
    // Blocking keeps the box from raising any signal while its index is set from code.
    const QSignalBlocker block(w.Devices);
    w.Devices->setCurrentIndex(m_panel.SelectedDevice(frame));
  }
  // The live frame's device decides what the live field reads, so it is read again.
  if (m_live && static_cast<int>(i) == m_panel.LiveFrame()) Tick();
  if (!w.Lines) return;
  const QSignalBlocker block(w.Lines);
  // The line list is rebuilt from the panel each time, because the lines on offer depend on the
  // device. An empty list keeps no current index.
  w.Lines->clear();
  w.Lines->addItems(ListOf(m_panel.LineList(frame)));
  w.Lines->setEnabled(m_panel.LineListEnabled(frame));
  if (w.Lines->count() > 0) w.Lines->setCurrentIndex(m_panel.SelectedLine(frame));
}

void SubDevicePanelDialog::accept() {
  // When the panel refuses the wiring, the dialog stays open.
  if (m_panel.Ok()) QDialog::accept();
}

void SubDevicePanelDialog::reject() {
  // The panel restores the wiring before the dialog closes. Escape comes here too.
  m_panel.Cancel();
  QDialog::reject();
}

void OpenSubDevicePanel(core::Workcell& cell, int index, QWidget* parent,
                        cell::SubDevicePanel::ReportedKind reportedKind, PanelContext context) {
  // An index outside the cell's sub-devices opens nothing.
  if (index < 0 || index >= static_cast<int>(cell.SubDevices.size())) return;
  cell::SubDevicePanel panel(cell, index, std::move(reportedKind));
  // Operations are connected only when all three are given. Otherwise the panel edits only the
  // wiring.
  if (context.Operations && context.Clock && context.Events)
    panel.Connect(*context.Operations, *context.Clock, *context.Events);
  SubDevicePanelDialog dialog(panel, parent, context.Service);
  if (parent) CentreDialog(dialog, *parent->window());
  // exec blocks until the dialog closes. The panel and dialog live on this stack frame.
  dialog.exec();
}

}  // namespace teska::ui
