/*
 * Turns each traced statement into a timed line, keeps it in the window's list and in a record of
 * the run's lines, then appends it to the trace file. Write resolves the subroutine's name, adds a
 * gauge reading where one applies, loads the window if needed and returns AppendToFile's result,
 * which lets the run go on, ends tracing or ends the run. Clear and OnUnload empty the list and
 * count a clear so that views can resynchronise.
 */
#include "session/TraceLog.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/Numbers.h"
#include "core/Printer.h"
#include "core/Prompts.h"
#include "core/Text.h"
#include "core/Workcell.h"
#include "language/StatementTable.h"

namespace teska::session {

namespace {

std::string Trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

std::string TwoDigits(int v) {
  std::string out = std::to_string(v);
  return out.size() < 2 ? "0" + out : out;
}

}  // namespace

TraceFile::Error TraceFileOnDisk::Append(std::string_view line, std::string& message) {
  // errno is zeroed so that a failure which sets none reports EIO; the write's errno is used only
  // when fclose leaves errno at zero.
  errno = 0;
  std::FILE* f = std::fopen(m_path.c_str(), "ab");
  bool ok = f != nullptr;
  if (ok) {
    ok = std::fwrite(line.data(), 1, line.size(), f) == line.size() && std::fwrite("\r\n", 1, 2, f) == 2;
    const int writeErrno = errno;
    ok = (std::fclose(f) == 0) && ok;
    if (!ok && errno == 0) errno = writeErrno;
  }
  if (ok) return Error::None;
  const int error = errno;
  message = std::strerror(error != 0 ? error : EIO);
  if (error == ENOSPC) return Error::DiskFull;
  if (error == EACCES || error == EPERM || error == EROFS) return Error::PermissionDenied;
  return Error::Other;
}

std::string TraceLineText(const core::CalendarDate& date, double secondsSinceMidnight,
                          std::string_view subroutine, std::string_view text) {
  // For 45296.7 seconds: 45296/3600 = 12, 45296/60 % 60 = 34 and 45296 % 60 = 56, which gives
  // 12:34:56.
  const int seconds = static_cast<int>(std::floor(secondsSinceMidnight));
  std::string name(subroutine.substr(0, 16));
  name.resize(16, ' ');
  std::string line = std::to_string(date.Day) + "/" + std::to_string(date.Month) + "," +
                     TwoDigits(seconds / 3600) + ":" + TwoDigits(seconds / 60 % 60) + ":" +
                     TwoDigits(seconds % 60) + "," + name + " ," + std::string(text);
  // The line starts with the day's digits, so in practice only trailing blanks of the text are
  // removed.
  return Trimmed(line);
}

TraceLog::TraceLog(core::Clock& clock, TraceFile& file)
    : core::WindowModel(core::WindowKind::Trace), m_clock(clock), m_file(file) {
  Caption = std::string(kTraceCaption);
}

void TraceLog::Clear() {
  m_lines.clear();
  m_failure.clear();
  // Writing to the file is turned back on even if a Cancel stopped it during the last run.
  m_toFile = true;
  // The list is cleared when the window is there.
  if (Loaded()) {
    m_entries.clear();
    m_dropped = 0;
    ++m_clears;
    if (Changed) Changed();
  }
}

void TraceLog::AddToList(const std::string& text) {
  // A list that cannot take another entry loses its first hundred.
  while (!m_entries.empty() && m_entries.size() >= m_capacity) {
    const std::size_t drop = std::min(kDroppedWhenFull, m_entries.size());
    m_entries.erase(m_entries.begin(), m_entries.begin() + static_cast<std::ptrdiff_t>(drop));
    m_dropped += drop;
  }
  m_entries.push_back(text);
  // The fixed ceiling keeps the list below 1000 entries: the 1000th entry pushes out the oldest.
  if (m_entries.size() >= kMostEntries) {
    m_entries.pop_front();
    ++m_dropped;
  }
}

language::TraceResult TraceLog::AppendToFile(const std::string& text) {
  core::Prompts* prompts = Cell() ? Cell()->Services().prompts : nullptr;
  std::string message;
  bool tracingEnded = false;
  for (int tries = 0;; ++tries) {
    // Once writing to the file has stopped, lines are reported as written without the file being
    // touched.
    if (!m_toFile) return tracingEnded ? language::TraceResult::TracingEnded : language::TraceResult::Written;
    const TraceFile::Error error = m_file.Append(text, message);
    switch (error) {
      case TraceFile::Error::None:
        return tracingEnded ? language::TraceResult::TracingEnded : language::TraceResult::Written;
      case TraceFile::Error::DiskFull:
        // A second disk-full error in the same call falls through to ending the run.
        if (!tracingEnded) {
          // Tracing ends; the line is tried once more.
          if (prompts) prompts->Message(kTraceDiskFull);
          tracingEnded = true;
          continue;
        }
        break;
      case TraceFile::Error::PermissionDenied:
        // Retry, or Cancel, which stops writing the trace to its file.
        if (prompts && prompts->MessageBox(message, "TESKA", core::MsgButtons::RetryCancel,
                                           core::MsgIcon::Exclamation) == core::Answer::Retry) {
          continue;
        }
        // Cancel, or having no prompts to ask, stops writing to the file; the loop then returns
        // without ending the run.
        m_toFile = false;
        if (prompts) prompts->Message("The trace is no longer written to " + std::string(kTraceFileName));
        continue;
      case TraceFile::Error::Other: break;
    }
    // The run ends with the error's text.
    m_failure = message;
    if (prompts) prompts->Message(message);
    return language::TraceResult::EndRun;
  }
}

language::TraceResult TraceLog::Write(const language::TraceEntry& entry) {
  std::string name;
  if (Cell() != nullptr && entry.Subroutine >= 0 &&
      static_cast<std::size_t>(entry.Subroutine) < Cell()->Subroutines.size()) {
    name = Cell()->Subroutines[static_cast<std::size_t>(entry.Subroutine)].Name;
  }
  std::string text = entry.Text;
  // Gauge lines carry the gauge number in Field1, and the reading's leading blank is removed
  // before it is appended after a tab.
  const bool width = entry.Statement == static_cast<int>(language::Stmt::IfWidthGauge);
  const bool height = entry.Statement == static_cast<int>(language::Stmt::IfHeightGauge);
  if ((width || height) && GaugeReading) {
    const int gauge = static_cast<int>(core::Val(entry.Field1));
    if (const std::optional<double> reading = GaugeReading(gauge, width)) {
      std::string value = core::Str(*reading);
      if (!value.empty() && value.front() == ' ') value.erase(0, 1);
      text += "\t- Value " + value;
    }
  }
  const std::string line = TraceLineText(m_clock.Today(), m_clock.SecondsSinceMidnight(), name, text);
  m_lines.push_back({entry.Subroutine, entry.Line, entry.Text});
  if (m_lines.size() >= kMostEntries) m_lines.erase(m_lines.begin());
  if (!Loaded()) {
    if (Cell() != nullptr) {
      Cell()->LoadWindow(*this);
    } else {
      Load();
    }
  }
  // The list and the view are updated before the file is written, so a file failure still leaves
  // the line on screen.
  AddToList(line);
  if (Changed) Changed();
  return AppendToFile(line);
}

void TraceLog::Print(core::Printer& printer) const {
  for (const std::string& entry : m_entries) {
    printer.Print(1, entry);
    printer.EndLine();
  }
  printer.EndJob();
}

void TraceLog::OnUnload() {
  m_entries.clear();
  m_dropped = 0;
  ++m_clears;
}

void TraceLog::RunCommand(std::string_view word) {
  if (core::SameWord(word, "Resize") && Resized) Resized();
}

}  // namespace teska::session
