// The RS232 statements of a run: "Configure Rs232 port", "Write to Rs232
// port", "Flush Rs232 port" and "If Rs232 port", over the serial ports the
// program offers. Ports stay open after a run.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "core/SerialPort.h"
#include "language/Interpreter.h"

namespace teska::session {

// A serial text field: text between double quotes is taken as it stands,
// outside them a run of digits is a character code (0..255; others are
// dropped) and any other character only ends a run of digits.
std::string DecodeSerialText(std::string_view field);

class SerialStatements {
 public:
  // The most characters a reply is gathered to while it may still become the
  // text an "If Rs232 port" waits for.
  static constexpr std::size_t kMostGathered = 4096;

  SerialStatements(language::Interpreter& run, core::SerialPorts& ports);
  void Install();

 private:
  using Outcome = language::StepOutcome;
  using Step = language::StepContext;

  Outcome Configure(Step& step);
  Outcome Write(Step& step);
  Outcome Flush(Step& step);
  Outcome IfPort(Step& step);
  // Port n's element, or a failure saying it is not configured.
  core::SerialPort* PortOf(int n, Outcome& failure);
  static Outcome PortFailure(int n, const std::string& error);

  language::Interpreter& m_run;
  core::SerialPorts& m_ports;
  std::array<std::unique_ptr<core::SerialPort>, 5> m_port;
  // What has arrived on each port and not yet been taken.
  std::array<std::string, 5> m_arrived;
};

}  // namespace teska::session
