// The log statements of a run: "Start Log file", "LOg" and "Log … Feedback"
// write rows of dated values into the log's spreadsheet through the log link.
#pragma once

#include <string>

#include "language/Interpreter.h"

namespace teska::core {
class Clock;
}
namespace teska::hardware {
class IoLayer;
}

namespace teska::session {

class Peripherals;

class LogStatements {
 public:
  LogStatements(language::Interpreter& run, language::LogLink& link, Peripherals& peripherals,
                hardware::IoLayer& io, core::Clock& clock);
  void Install();
  // The topic of the last "Start Log file".
  const std::string& Topic() const { return m_topic; }

 private:
  using Outcome = language::StepOutcome;
  using Step = language::StepContext;

  Outcome Start(Step& step);
  Outcome Log(Step& step);
  Outcome Feedback(Step& step);
  // Pokes one cell of the current row; a failure's text when it fails.
  std::optional<std::string> Poke(int column, const std::string& value);
  std::optional<std::string> PokeDateAndTime();
  Outcome Failed(const std::string& error) const;

  language::Interpreter& m_run;
  language::LogLink& m_link;
  Peripherals& m_peripherals;
  hardware::IoLayer& m_io;
  core::Clock& m_clock;
  std::string m_topic;
  std::string m_item;
};

}  // namespace teska::session
