#include "ui/cell/SubDevicePanelDialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "platform/QtText.h"
#include "ui/Dialogs.h"

namespace teska::ui {

using platform::Q;

namespace {

// A panel has a title bar and nothing to close it with but its buttons.
constexpr Qt::WindowFlags kNoControlBox = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;

QStringList ListOf(const std::vector<std::string>& texts) {
  QStringList list;
  for (const std::string& t : texts) list << Q(t);
  return list;
}

}  // namespace

SubDevicePanelDialog::SubDevicePanelDialog(cell::SubDevicePanel& panel, QWidget* parent)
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
    grid->addWidget(w.Box, static_cast<int>(i) / columns, static_cast<int>(i) % columns);

    // Only the user's own picks are stored: a line shown as a fallback for a
    // stored line the device does not offer stays as stored.
    connect(w.Devices, &QComboBox::activated, this, [this, i](int listIndex) {
      m_panel.ChooseDevice(m_panel.Frames()[i], listIndex);
      ShowFrame(i);
    });
    if (w.Lines) {
      connect(w.Lines, &QComboBox::activated, this,
              [this, i](int listIndex) { m_panel.ChooseLine(m_panel.Frames()[i], listIndex); });
    }
    ShowFrame(i);
  }

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &SubDevicePanelDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &SubDevicePanelDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
}

void SubDevicePanelDialog::ShowFrame(std::size_t i) {
  const cell::PanelFrame& frame = m_panel.Frames()[i];
  FrameWidgets& w = m_frames[i];
  {
    const QSignalBlocker block(w.Devices);
    w.Devices->setCurrentIndex(m_panel.SelectedDevice(frame));
  }
  if (!w.Lines) return;
  const QSignalBlocker block(w.Lines);
  w.Lines->clear();
  w.Lines->addItems(ListOf(m_panel.LineList(frame)));
  w.Lines->setEnabled(m_panel.LineListEnabled(frame));
  if (w.Lines->count() > 0) w.Lines->setCurrentIndex(m_panel.SelectedLine(frame));
}

void SubDevicePanelDialog::accept() {
  if (m_panel.Ok()) QDialog::accept();
}

void SubDevicePanelDialog::reject() {
  m_panel.Cancel();
  QDialog::reject();
}

void OpenSubDevicePanel(core::Workcell& cell, int index, QWidget* parent,
                        cell::SubDevicePanel::ReportedKind reportedKind) {
  if (index < 0 || index >= static_cast<int>(cell.SubDevices.size())) return;
  cell::SubDevicePanel panel(cell, index, std::move(reportedKind));
  SubDevicePanelDialog dialog(panel, parent);
  if (parent) CentreDialog(dialog, *parent->window());
  dialog.exec();
}

}  // namespace teska::ui
