/*
 * Runs the four RS232 statements of a TESKA run over ports 1 to 4. Install registers one handler
 * per statement with the interpreter; each handler reads the port number from the statement's
 * first field and its settings or text from the second. Configure creates and opens a port and
 * Write sends decoded text. If Rs232 gathers what has arrived into a per-port buffer, shows the
 * reply as the run tables' received text and compares it with the expected text without case,
 * waiting while the reply is incomplete or absent.
 */
#include "session/SerialStatements.h"

#include <cctype>

#include "core/Numbers.h"
#include "core/Workcell.h"
#include "language/RunTables.h"
#include "language/StatementTable.h"

namespace teska::session {

using language::Stmt;

namespace {

// Compares byte by byte after toupper on unsigned char values, so bytes above 127 are never passed
// as negative arguments.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// True when text is a case-insensitive prefix of start: text "ok" and start "OK\r" give true, and
// a text longer than start gives false.
bool StartsIgnoringCase(std::string_view text, std::string_view start) {
  return text.size() <= start.size() && SameIgnoringCase(text, start.substr(0, text.size()));
}

// The port number is read with core::Val and truncated to int; a field outside 1 to 4 then fails
// in the handlers.
int PortNumber(const std::string& field) { return static_cast<int>(core::Val(field)); }

}  // namespace

// For the field "AB"13,10 the quoted AB is copied, 13 ends at the comma and becomes character 13,
// and 10 ends at the field's end and becomes character 10; digits inside quotes are copied as
// text.
std::string DecodeSerialText(std::string_view field) {
  std::string out;
  bool literal = false;
  bool inDigits = false;
  long code = 0;
  const auto endDigits = [&] {
    if (inDigits && code >= 0 && code <= 255) out += static_cast<char>(code);
    inDigits = false;
    code = 0;
  };
  for (const char c : field) {
    if (c == '"') {
      endDigits();
      literal = !literal;
    } else if (literal) {
      out += c;
    } else if (c >= '0' && c <= '9') {
      inDigits = true;
      // Growth stops past 100000, so a long run of digits cannot overflow and still ends above
      // 255, where it is dropped.
      if (code <= 100000) code = code * 10 + (c - '0');
    } else {
      endDigits();
    }
  }
  // Flushes a run of digits that reaches the very end of the field.
  endDigits();
  return out;
}

// Slots are indexed by port number, so element 0 is never used; port 1 is created here.
SerialStatements::SerialStatements(language::Interpreter& run, core::SerialPorts& ports)
    : m_run(run), m_ports(ports) {
  // Port 1 is there from the start; the others come with "Configure".
  m_port[1] = m_ports.Create(1);
}

// Each handler captures this, so the object must live as long as the interpreter may dispatch
// these statements.
void SerialStatements::Install() {
  m_run.SetStatementHandler(Stmt::ConfigureRs232, [this](Step& s) { return Configure(s); });
  m_run.SetStatementHandler(Stmt::WriteToRs232, [this](Step& s) { return Write(s); });
  m_run.SetStatementHandler(Stmt::FlushRs232, [this](Step& s) { return Flush(s); });
  m_run.SetStatementHandler(Stmt::IfRs232, [this](Step& s) { return IfPort(s); });
}

SerialStatements::Outcome SerialStatements::PortFailure(int n, const std::string& error) {
  return Outcome::Fail(error, "RS232 Port " + std::to_string(n));
}

// A port counts as configured when its number is 1 to 4 and its element has been created.
core::SerialPort* SerialStatements::PortOf(int n, Outcome& failure) {
  if (n < 1 || n > 4 || !m_port[static_cast<std::size_t>(n)]) {
    failure = Outcome::Fail("RS232 Port " + std::to_string(n) + " is not configured");
    return nullptr;
  }
  return m_port[static_cast<std::size_t>(n)].get();
}

// An existing port is closed and reopened with the new settings; a null from Create fails as an
// invalid number, and the arrived buffer is cleared only after a successful open.
SerialStatements::Outcome SerialStatements::Configure(Step& step) {
  const int n = PortNumber(step.Line.Field1);
  if (n < 1 || n > 4) return PortFailure(n, "Invalid port number");
  auto& port = m_port[static_cast<std::size_t>(n)];
  if (!port) port = m_ports.Create(n);
  if (!port) return PortFailure(n, "Invalid port number");
  if (port->IsOpen()) port->Close();
  core::SerialSettings settings;
  std::string error;
  if (!core::ParseSerialSettings(step.Line.Field2, settings, error) || !port->Open(settings, error))
    return PortFailure(n, error);
  m_arrived[static_cast<std::size_t>(n)].clear();
  return Outcome::Next();
}

// Fails with the port's own error text when the write reports one.
SerialStatements::Outcome SerialStatements::Write(Step& step) {
  const int n = PortNumber(step.Line.Field1);
  Outcome failure;
  core::SerialPort* port = PortOf(n, failure);
  if (!port) return failure;
  std::string error;
  if (!port->Write(DecodeSerialText(step.Line.Field2), error)) return PortFailure(n, error);
  return Outcome::Next();
}

// Only the run tables' received text is emptied, for ports 1 to 4; other numbers and unconfigured
// ports pass without failing.
SerialStatements::Outcome SerialStatements::Flush(Step& step) {
  const int n = PortNumber(step.Line.Field1);
  if (n >= 1 && n <= 4) m_run.Tables().SetReceived(n, "");
  return Outcome::Next();
}

SerialStatements::Outcome SerialStatements::IfPort(Step& step) {
  step.Thread.Phase = 1;
  const int n = PortNumber(step.Line.Field1);
  Outcome failure;
  core::SerialPort* port = PortOf(n, failure);
  if (!port) return failure;
  std::string& arrived = m_arrived[static_cast<std::size_t>(n)];
  std::string error;
  // Whatever Read brings is kept in the port's arrived buffer between calls.
  if (!port->Read(arrived, error)) return PortFailure(n, error);
  language::RunTables& tables = m_run.Tables();
  const std::string expected = DecodeSerialText(step.Line.Field2);
  std::string text;
  if (!arrived.empty()) {
    // A reply that has not ended (no character 4) and could still become the
    // expected text is gathered until it does.
    const bool ended = arrived.back() == '\x04';
    // With expected "OK" and only "O" arrived, the reply has not ended, is shorter and is a
    // prefix, so it is shown as received and the step waits; once "OK" arrives it is taken.
    if (!ended && arrived.size() < expected.size() && arrived.size() < kMostGathered &&
        StartsIgnoringCase(arrived, expected)) {
      tables.SetReceived(n, arrived);
      return Outcome::Wait();
    }
    // A trailing character 4 is stripped and the buffer is cleared, so the next reply starts
    // fresh.
    text = ended ? arrived.substr(0, arrived.size() - 1) : arrived;
    arrived.clear();
    tables.SetReceived(n, text);
  } else {
    // With nothing new arrived, a reply kept from an earlier non-matching question is compared
    // again.
    text = tables.SerialPorts[static_cast<std::size_t>(n)].Received;
  }
  // With no reply at all, the step waits.
  if (text.empty()) {
    tables.SetReceived(n, "");
    return Outcome::Wait();
  }
  const bool match = SameIgnoringCase(text, expected);
  // A matching reply is taken; another stays for the next question.
  if (match) tables.SetReceived(n, "");
  // IfOutcome picks the branch from the match result.
  return m_run.IfOutcome(step.Subroutine, step.LineNumber, match);
}

}  // namespace teska::session
