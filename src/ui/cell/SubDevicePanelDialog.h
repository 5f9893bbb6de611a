// The wiring of a peripheral panel as a modal dialog: one frame per connection
// slot with the device list, the line list and the kind of line, over
// SubDevicePanel; "OK" keeps the wiring, "Cancel" restores it.
#pragma once

#include <QDialog>
#include <vector>

#include "cell/SubDevicePanel.h"

class QComboBox;
class QGroupBox;

namespace teska::ui {

class SubDevicePanelDialog : public QDialog {
  Q_OBJECT

 public:
  SubDevicePanelDialog(cell::SubDevicePanel& panel, QWidget* parent = nullptr);

  // The lists of frame i of SubDevicePanel::Frames(); the line list is null for
  // a frame without one (the dispenser's "Mounted on:").
  QComboBox* DeviceBox(int frame) const { return m_frames[static_cast<std::size_t>(frame)].Devices; }
  QComboBox* LineBox(int frame) const { return m_frames[static_cast<std::size_t>(frame)].Lines; }
  QGroupBox* Frame(int frame) const { return m_frames[static_cast<std::size_t>(frame)].Box; }

 public slots:
  // QDialog: "OK" closes only when the panel accepts its wiring; "Cancel" and
  // Escape put every slot back as it was.
  void accept() override;
  void reject() override;

 private:
  struct FrameWidgets {
    QGroupBox* Box = nullptr;
    QComboBox* Devices = nullptr;
    QComboBox* Lines = nullptr;
  };
  // Shows the slot's stored choice; the lists are rebuilt after each choice
  // because a device choice can move on (a Corvin on the serial latch).
  void ShowFrame(std::size_t frame);

  cell::SubDevicePanel& m_panel;
  std::vector<FrameWidgets> m_frames;
};

// Opens the panel of sub-device index modally, centred over parent's window,
// and returns once it has closed. reportedKind gives the controller kind each
// device reports, when the caller knows it.
void OpenSubDevicePanel(core::Workcell& cell, int index, QWidget* parent,
                        cell::SubDevicePanel::ReportedKind reportedKind = {});

}  // namespace teska::ui
