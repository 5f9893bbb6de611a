/*
 * Builds a modal test panel for one device, with widget counts taken from its layout, and drives
 * it from a ServiceWindow's shared panel tick. Clicking a box or a Pulse button writes straight to
 * IoLayer for that output line. The tick reads the device's status and inputs and paints them
 * back, including the output byte, so the boxes follow the device's reported outputs. m_ticking
 * stops a tick from re-entering itself, and m_closed makes every tick after the offline message
 * return at once.
 */
#include "ui/cell/InterfaceTestPanel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "core/DeviceKinds.h"
#include "core/Prompts.h"
#include "core/Workcell.h"
#include "hardware/IoLayer.h"
#include "platform/QtText.h"
#include "session/Peripherals.h"
#include "ui/ServiceWindow.h"

namespace teska::ui {

using platform::Q;

namespace {

constexpr Qt::WindowFlags kNoControlBox = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
constexpr std::size_t kAnalogBase = 16;
constexpr std::size_t kOutputByte = 24;
constexpr std::size_t kHighOutputByte = 25;

// Widget counts per layout. AnalogLabels labels are created, but only the first AnalogShown are
// visible.
struct Counts {
  int Outputs, Inputs, AnalogShown, AnalogLabels;
};

Counts CountsOf(InterfaceTestPanel::Layout layout) {
  switch (layout) {
    case InterfaceTestPanel::Layout::Corvin: return {8, 8, 4, 8};  // labels 4..7 hidden
    case InterfaceTestPanel::Layout::Cnc: return {8, 8, 0, 2};     // hidden for the machines
    case InterfaceTestPanel::Layout::Expander: return {16, 16, 8, 8};
  }
  // Reached only for a value outside the enum: plain digital lines and no analog inputs.
  return {8, 8, 0, 0};
}

}  // namespace

InterfaceTestPanel::Layout TestPanelLayout(std::int16_t deviceKind, std::int16_t reportedKind) {
  // The reported kind is tested first, so a device reporting one of these kinds gets the Corvin
  // panel even when its own kind is the expander.
  switch (reportedKind) {
    case 2:
    case 258:
    case 514:
    case 770: return InterfaceTestPanel::Layout::Corvin;
    default: break;
  }
  if (deviceKind == core::kind::kExpander || reportedKind == 11 || reportedKind == 267)
    return InterfaceTestPanel::Layout::Expander;
  return InterfaceTestPanel::Layout::Cnc;
}

InterfaceTestPanel::InterfaceTestPanel(hardware::IoLayer& io, core::Workcell& cell, core::Prompts& prompts,
                                       int device, Layout layout, QWidget* parent, ServiceWindow* service)
    : QDialog(parent, kNoControlBox),
      m_io(io),
      m_prompts(prompts),
      m_device(static_cast<std::int16_t>(device)),
      m_layout(layout) {
  setObjectName(QStringLiteral("InterfaceTestPanel"));
  setModal(true);
  // An out-of-range device leaves m_name empty, giving the title " Workcell Interface".
  if (device >= 0 && device < static_cast<int>(cell.Devices.size()))
    m_name = cell.Devices[static_cast<std::size_t>(device)].Name;
  // The expander's panel is captioned for the board until it has loaded.
  setWindowTitle(layout == Layout::Expander ? QStringLiteral("Expansion Board Workcell")
                                            : Q(m_name + " Workcell Interface"));
  const Counts counts = CountsOf(layout);

  auto* outputs = new QGroupBox(QStringLiteral("Digital Outputs"), this);
  auto* outGrid = new QGridLayout(outputs);
  for (int line = 0; line < counts.Outputs; ++line) {
    auto* box = new QCheckBox(QString::number(line + 1), outputs);
    const QString pulse =
        line < 9 ? QStringLiteral("Pulse &%1").arg(line + 1) : QStringLiteral("Pulse %1").arg(line + 1);
    auto* button = new QPushButton(pulse, outputs);
    button->setAutoDefault(false);
    outGrid->addWidget(box, line % 8, (line / 8) * 2);
    outGrid->addWidget(button, line % 8, (line / 8) * 2 + 1);
    connect(box, &QCheckBox::clicked, this,
            [this, line](bool on) { m_io.SetDeviceOutput(m_device, line, on ? 1 : 0); });
    connect(button, &QPushButton::clicked, this,
            [this, line] { m_io.PulseDeviceOutput(m_device, line, 1, 1); });
    m_outputs.push_back(box);
    m_pulses.push_back(button);
  }

  auto* inputs = new QGroupBox(QStringLiteral("Digital Inputs"), this);
  auto* inGrid = new QGridLayout(inputs);
  for (int line = 0; line < counts.Inputs; ++line) {
    auto* number = new QLabel(QString::number(line + 1), inputs);
    auto* state = new QLabel(inputs);
    state->setObjectName(QStringLiteral("Input%1").arg(line + 1));
    state->setAutoFillBackground(true);
    state->setAlignment(Qt::AlignCenter);
    state->setMinimumWidth(36);
    SetInputLabel(state, false);
    inGrid->addWidget(number, line % 8, (line / 8) * 2);
    inGrid->addWidget(state, line % 8, (line / 8) * 2 + 1);
    m_inputs.push_back(state);
  }

  auto* analog = new QGroupBox(QStringLiteral("Analog Inputs"), this);
  auto* anGrid = new QGridLayout(analog);
  for (int k = 0; k < counts.AnalogLabels; ++k) {
    auto* number = new QLabel(QString::number(k + 1), analog);
    auto* value = new QLabel(QStringLiteral("0"), analog);
    value->setObjectName(QStringLiteral("Analog%1").arg(k + 1));
    value->setMinimumWidth(40);
    const bool shown = k < counts.AnalogShown;
    number->setVisible(shown);
    value->setVisible(shown);
    anGrid->addWidget(number, k, 0);
    anGrid->addWidget(value, k, 1);
    m_analog.push_back(value);
  }
  // The CNC layout builds two hidden analog labels, so its whole group is hidden.
  analog->setVisible(counts.AnalogShown > 0);

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* columns = new QHBoxLayout;
  columns->addWidget(outputs);
  columns->addWidget(inputs);
  columns->addWidget(analog);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  auto* layoutBox = new QVBoxLayout(this);
  layoutBox->addLayout(columns);
  layoutBox->addLayout(buttons);

  // A Corvin's boxes show its output byte before the first tick.
  if (layout == Layout::Corvin) ShowOutputs(m_io.ChannelAt(m_device).OutputLatch, 0);
  if (layout == Layout::Expander) setWindowTitle(Q(m_name + " Workcell Interface"));
  // Without a ServiceWindow no tick is joined, and the panel keeps its first contents.
  if (service) service->JoinPanelTick(this, [this] { Tick(); });
}

void InterfaceTestPanel::SetInputLabel(QLabel* label, bool on) {
  label->setText(on ? QStringLiteral("On") : QStringLiteral("Off"));
  QPalette p = label->palette();
  p.setColor(QPalette::Window, on ? Qt::red : Qt::white);
  p.setColor(QPalette::WindowText, on ? Qt::white : Qt::black);
  label->setPalette(p);
}

void InterfaceTestPanel::ShowOutputs(int outputByte, int highByte) {
  const int bits = (outputByte & 0xFF) | ((highByte & 0xFF) << 8);
  for (std::size_t line = 0; line < m_outputs.size(); ++line) {
    // The blocker keeps the boxes from raising signals while they are set from the device.
    const QSignalBlocker block(m_outputs[line]);
    m_outputs[line]->setChecked((bits >> line) & 1);
  }
}

void InterfaceTestPanel::Tick() {
  if (m_ticking || m_closed) return;
  m_ticking = true;
  // self turns null if the panel is deleted during the message or a read. No member is touched
  // after that.
  QPointer<InterfaceTestPanel> self(this);
  hardware::RobotStatus status{};
  // An unreachable channel is not read, so the zero-initialised status is what gets tested.
  if (session::ChannelReachable(m_io, m_device)) m_io.ReadRobotStatus(m_device, status);
  if (status[hardware::status::kConnection] == hardware::connection::kNotConnected) {
    // Marked closed before the message, so ticks that arrive while it shows return at once.
    m_closed = true;
    m_prompts.Message(m_name + " has gone offline");
    if (self) {
      m_ticking = false;
      reject();
    }
    return;
  }
  hardware::DeviceInputs p{};
  m_io.ReadDeviceInputs(m_device, p);
  if (!self) return;
  // A read that failed took the program offline: what it returned is not shown.
  if (m_io.IsOnline()) {
    // Input line n is entry n (an expander's lines 9..16 are entries 8..15).
    for (std::size_t line = 0; line < m_inputs.size(); ++line) SetInputLabel(m_inputs[line], p[line] == 1);
    for (std::size_t k = 0; k < m_analog.size(); ++k)
      m_analog[k]->setText(QString::number(p[kAnalogBase + k]));
    // Entry 24 is the output byte. Only the expander uses entry 25 as the high byte; the other
    // layouts pass 0.
    ShowOutputs(p[kOutputByte], m_layout == Layout::Expander ? p[kHighOutputByte] : 0);
  }
  m_ticking = false;
}

}  // namespace teska::ui
