// The check every TESKA program passes before it runs: prepares the run-time
// tables, copies the subroutines into the run-time line table, resolves labels,
// parallel-subroutine names and robot positions, and stops at the first line
// that cannot work.
#pragma once

#include <string>

namespace teska::core {
class Workcell;
}

namespace teska::language {

class RunTimeLines;
struct RunTables;
struct ExecutionServices;

// The outcome of a check. When it failed, the UI focuses the subroutine's
// window, selects the line and shows the message in the error window, whose
// help button opens the topic of the failing statement.
struct CheckResult {
  bool Passed = true;
  int Subroutine = 0;
  int Line = 0;  // 1-based
  std::string Message;
  int HelpTopic = 0;  // the statement index of the failing line
};

// services: every one given (the check asks the robot programs, the log link
// and the file lookup). runActive: a run is going on (the status-list rebuild
// then keeps flags, counters and the line table as they are).
CheckResult CheckProgram(core::Workcell& cell, RunTimeLines& lines, RunTables& tables,
                         const ExecutionServices& services, bool runActive = false);

}  // namespace teska::language
