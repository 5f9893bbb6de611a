// The interface test panels: every input of one device, its output lines as
// tick boxes that set them and "Pulse" buttons that pulse them, refreshed by
// the shared panel tick. A device that stops answering closes its panel with
// "<name> has gone offline".
#pragma once

#include <QDialog>
#include <cstdint>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;

namespace teska::core {
class Prompts;
class Workcell;
}  // namespace teska::core
namespace teska::hardware {
class IoLayer;
}

namespace teska::ui {

class ServiceWindow;

class InterfaceTestPanel : public QDialog {
  Q_OBJECT

 public:
  // Corvin: 8 outputs, 8 inputs, 4 analog inputs; CNC: 8, 8 and no analog
  // input; expander board: 16, 16 and 8.
  enum class Layout { Corvin, Cnc, Expander };

  InterfaceTestPanel(hardware::IoLayer& io, core::Workcell& cell, core::Prompts& prompts, int device,
                     Layout layout, QWidget* parent = nullptr, ServiceWindow* service = nullptr);

  Layout Kind() const { return m_layout; }
  QCheckBox* Output(int line) const { return m_outputs.at(static_cast<std::size_t>(line)); }
  QPushButton* Pulse(int line) const { return m_pulses.at(static_cast<std::size_t>(line)); }
  QLabel* DigitalInput(int line) const { return m_inputs.at(static_cast<std::size_t>(line)); }
  QLabel* AnalogInput(int k) const { return m_analog.at(static_cast<std::size_t>(k)); }
  int OutputCount() const { return static_cast<int>(m_outputs.size()); }

  // One tick: the device's status, then its inputs and output byte. Closes the
  // panel when the device no longer answers.
  void Tick();

 private:
  void ShowOutputs(int outputByte, int highByte);
  void SetInputLabel(QLabel* label, bool on);

  hardware::IoLayer& m_io;
  core::Prompts& m_prompts;
  std::int16_t m_device;
  std::string m_name;
  Layout m_layout;
  std::vector<QCheckBox*> m_outputs;
  std::vector<QPushButton*> m_pulses;
  std::vector<QLabel*> m_inputs;
  std::vector<QLabel*> m_analog;
  bool m_ticking = false;
  bool m_closed = false;
};

// The layout of the panel for a device: by the controller it reports (a
// Corvin's kind 2, 258, 514, 770), else by its own kind (an expander board),
// else the CNC panel.
InterfaceTestPanel::Layout TestPanelLayout(std::int16_t deviceKind, std::int16_t reportedKind);

}  // namespace teska::ui
