// The peripheral panels' buttons and live fields over the session's
// peripheral operations and I/O layer. A line is read only from a device that
// can be reached and answers, and nothing a failed port returned is shown.
#pragma once

#include "cell/SubDevicePanel.h"
#include "hardware/IoLayer.h"

namespace teska::core {
class Workcell;
}

namespace teska::session {

class Peripherals;

class PanelPeripherals : public cell::PanelOperations {
 public:
  PanelPeripherals(core::Workcell& cell, hardware::IoLayer& io, Peripherals& peripherals)
      : m_cell(cell), m_io(io), m_peripherals(peripherals) {}

  bool StartConveyor(int n) override;
  bool HaltConveyor(int n, bool report) override;
  bool MoveConveyor(int n, double mm) override;
  bool StartIndexTable(int n) override;
  bool HaltIndexTable(int n) override;
  bool TurnIndexTable(int n, double degrees, bool absolute) override;
  bool HomeIndexTable(int n) override;
  bool Dispense(int n) override;
  bool CloseGauge(int n, cell::GaugeKind gauge) override;
  bool OpenGauge(int n, cell::GaugeKind gauge, bool report) override;
  double ReadGaugePotentiometer(int n, cell::GaugeKind gauge) override;
  bool StartDigitalGaugeRead(int n, cell::GaugeKind gauge) override;
  cell::DigitalGaugeSample SampleDigitalGauge(int subDevice) override;
  double GaugeStroke(int n, cell::GaugeKind gauge) override;
  double GaugeReading(int n, cell::GaugeKind gauge) override;
  void SetGaugeStroke(int n, cell::GaugeKind gauge, double mm) override;
  void SetGaugeReading(int n, cell::GaugeKind gauge, double mm) override;
  std::optional<int> ReadInput(int device, int line) override;
  std::optional<int> ReadAnalog(int device, int line) override;

 private:
  // The device's inputs when it can be reached and its status says it answers
  // (entry 22 non-zero); nullopt also when a port failed during the read.
  std::optional<hardware::DeviceInputs> InputsOf(int device);

  core::Workcell& m_cell;
  hardware::IoLayer& m_io;
  Peripherals& m_peripherals;
};

}  // namespace teska::session
