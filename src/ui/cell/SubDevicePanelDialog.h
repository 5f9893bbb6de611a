// A peripheral panel as a modal dialog over SubDevicePanel: one frame per
// connection slot with the device list, the line list and the kind of line;
// the live field refreshed by the shared panel tick; the buttons that try the
// peripheral; "OK" keeps the wiring, "Cancel" restores it.
#pragma once

#include <QDialog>
#include <vector>

#include "cell/SubDevicePanel.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace teska::ui {

class ServiceWindow;

// What the panel's buttons and live field work with; a panel opened without
// operations only edits the wiring.
struct PanelContext {
  cell::PanelOperations* Operations = nullptr;
  core::Clock* Clock = nullptr;
  core::EventPump* Events = nullptr;
  // Gives the panel its 500 ms tick; none: the live field is read once.
  ServiceWindow* Service = nullptr;
};

class SubDevicePanelDialog : public QDialog {
  Q_OBJECT

 public:
  SubDevicePanelDialog(cell::SubDevicePanel& panel, QWidget* parent = nullptr,
                       ServiceWindow* service = nullptr);

  // The live field's label, null when the panel has none; the button of a
  // PanelButton, null when the panel has none; the "Result" and "Stroke" boxes.
  QLabel* LiveField() const { return m_live; }
  QPushButton* Button(cell::PanelButton button) const;
  QLineEdit* ResultBox() const { return m_result; }
  QLineEdit* StrokeBox() const { return m_stroke; }
  // One tick of the shared panel tick: the live field is read again.
  void Tick();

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
  void Press(cell::PanelButton button);

  cell::SubDevicePanel& m_panel;
  std::vector<FrameWidgets> m_frames;
  std::vector<std::pair<cell::PanelButton, QPushButton*>> m_buttons;
  QLabel* m_live = nullptr;
  QLineEdit* m_result = nullptr;
  QLineEdit* m_stroke = nullptr;
  bool m_ticking = false;
};

// Opens the panel of sub-device index modally, centred over parent's window,
// and returns once it has closed. reportedKind gives the controller kind each
// device reports, when the caller knows it.
void OpenSubDevicePanel(core::Workcell& cell, int index, QWidget* parent,
                        cell::SubDevicePanel::ReportedKind reportedKind = {}, PanelContext context = {});

}  // namespace teska::ui
