/*
 * Runs a program's log statements against a spreadsheet reached through the log link. Install
 * hooks three handlers into the interpreter. "Start Log file" sets the topic and the first row.
 * Each log or feedback statement pokes the date and time into columns 1 and 2 of the current row,
 * then its own values, and then moves to the next row. The row is kept in the interpreter's run
 * tables, while the topic and the last item tried are kept here, so a failure message can name the
 * cell that failed.
 */
#include "session/LogStatements.h"

#include <cmath>

#include "core/Clock.h"
#include "core/Numbers.h"
#include "hardware/IoLayer.h"
#include "language/RunTables.h"
#include "language/StatementTable.h"
#include "session/Peripherals.h"

namespace teska::session {

using language::Stmt;

namespace {

// Val's result is truncated toward zero by the cast.
int Number(const std::string& field) { return static_cast<int>(core::Val(field)); }

// The general number format: the shortest text, no leading blank.
std::string General(double v) {
  std::string text = core::Str(v);
  // Only a single leading blank is removed; the rest of Str's text is kept.
  if (!text.empty() && text.front() == ' ') text.erase(0, 1);
  return text;
}

// Pads 0..9 to two digits: 7 gives "07", 12 gives "12".
std::string TwoDigits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

}  // namespace

LogStatements::LogStatements(language::Interpreter& run, language::LogLink& link, Peripherals& peripherals,
                             hardware::IoLayer& io, core::Clock& clock)
    : m_run(run), m_link(link), m_peripherals(peripherals), m_io(io), m_clock(clock) {}

void LogStatements::Install() {
  m_run.SetStatementHandler(Stmt::StartLogFile, [this](Step& s) { return Start(s); });
  m_run.SetStatementHandler(Stmt::Log, [this](Step& s) { return Log(s); });
  m_run.SetStatementHandler(Stmt::LogFeedback, [this](Step& s) { return Feedback(s); });
}

// The topic and item follow the error on their own carriage-return lines; the item is the last
// cell Poke tried.
LogStatements::Outcome LogStatements::Failed(const std::string& error) const {
  return Outcome::Fail(error + "\rTopic : " + m_topic + "\rItem : " + m_item);
}

std::optional<std::string> LogStatements::Poke(int column, const std::string& value) {
  // Item names are in row-column form: row 5, column 3 gives "R5C3".
  m_item = "R" + std::to_string(m_run.Tables().LogRow) + "C" + std::to_string(column);
  const language::LinkAnswer answer = m_link.Poke(m_topic, m_item, value);
  if (!answer.Ok) return answer.Error;
  return std::nullopt;
}

std::optional<std::string> LogStatements::PokeDateAndTime() {
  const core::CalendarDate d = m_clock.Today();
  // The seconds are floored, so 45296.7 becomes 45296 and is poked as 12:34:56.
  const int s = static_cast<int>(std::floor(m_clock.SecondsSinceMidnight()));
  // The date goes first; when it fails, the time is not poked.
  if (auto e = Poke(1, TwoDigits(d.Day) + "/" + TwoDigits(d.Month) + "/" + std::to_string(d.Year))) return e;
  return Poke(2, TwoDigits(s / 3600) + ":" + TwoDigits(s / 60 % 60) + ":" + TwoDigits(s % 60));
}

LogStatements::Outcome LogStatements::Start(Step& step) {
  m_topic = step.Line.Field1;
  // This is the row the next LOg or feedback writes; each statement that succeeds adds one.
  m_run.Tables().LogRow = Number(step.Line.Field2);
  return Outcome::Next();
}

LogStatements::Outcome LogStatements::Log(Step& step) {
  language::RunTables& tables = m_run.Tables();
  const int n = Number(step.Line.Field2);
  std::string value;
  // Field1 picks the source and Field2 numbers the flag, counter, gauge or sensor. A kind outside
  // 0..5 pokes an empty value.
  switch (Number(step.Line.Field1)) {
    case 0:
      // A set flag is written -1, a reset one 1.
      value = n >= 1 && n <= language::kFlagCount && tables.Flags[static_cast<std::size_t>(n)].Value != 0
                  ? "-1"
                  : "1";
      break;
    case 1:
      // A counter number outside 1..kCounterCount logs "0".
      value = n >= 1 && n <= language::kCounterCount
                  ? std::to_string(tables.Counters[static_cast<std::size_t>(n)].Value)
                  : "0";
      break;
    case 2: value = General(m_peripherals.GaugeReading(n, GaugeKind::Width)); break;
    case 3: value = General(m_peripherals.GaugeReading(n, GaugeKind::Height)); break;
    case 4: value = General(m_peripherals.ReadDigitalSensor(n)); break;
    case 5: value = General(m_peripherals.ReadAnalogSensor(n)); break;
    default: break;
  }
  if (auto e = PokeDateAndTime()) return Failed(*e);
  // Field3 is the value's column. The row moves on only after every poke succeeds, so a failed
  // statement leaves its row to be written again.
  if (auto e = Poke(Number(step.Line.Field3), value)) return Failed(*e);
  ++tables.LogRow;
  return Outcome::Next();
}

LogStatements::Outcome LogStatements::Feedback(Step& step) {
  const int device = Number(step.Line.Field1);
  const int column = Number(step.Line.Field2);
  // The status starts zeroed, so a device outside the channels logs six zeros.
  hardware::RobotStatus status{};
  if (device >= 0 && device < hardware::kChannelCount)
    m_io.ReadRobotStatus(static_cast<std::int16_t>(device), status);
  if (auto e = PokeDateAndTime()) return Failed(*e);
  // The axes' positions (entries 10..15).
  for (int axis = 0; axis < 6; ++axis) {
    if (auto e = Poke(column + axis, std::to_string(status[static_cast<std::size_t>(10 + axis)])))
      return Failed(*e);
  }
  ++m_run.Tables().LogRow;
  return Outcome::Next();
}

}  // namespace teska::session
