// The execution trace: one line per statement a run executes while "TRace ON"
// is in force, kept in the trace window's list (the window loaded when the
// first line comes) and appended to the trace file Teska3.trc in the
// program's folder. The window's model holds the list; a Qt view shows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Clock.h"
#include "core/WindowModel.h"
#include "language/ExecutionServices.h"

namespace teska::core {
class Printer;
class Prompts;
}  // namespace teska::core

namespace teska::session {

// Where the trace file's lines go.
class TraceFile {
 public:
  enum class Error { None, DiskFull, PermissionDenied, Other };
  virtual ~TraceFile() = default;
  // Appends line and a carriage return and line feed; the error's text in
  // message when it fails.
  virtual Error Append(std::string_view line, std::string& message) = 0;
};

// The trace file on disk: opened to append, written and closed each line.
class TraceFileOnDisk : public TraceFile {
 public:
  explicit TraceFileOnDisk(std::filesystem::path path) : m_path(std::move(path)) {}
  Error Append(std::string_view line, std::string& message) override;
  const std::filesystem::path& Path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

inline constexpr std::string_view kTraceFileName = "Teska3.trc";
inline constexpr std::string_view kTraceCaption = "Teska Execution Trace";
inline constexpr std::string_view kTraceDiskFull = "Disk Full - Trace ended";

// The trace line: "d/m,hh:mm:ss," + the subroutine's name padded or cut to 16
// characters + " ," + the line's text, with blanks at either end removed.
std::string TraceLineText(const core::CalendarDate& date, double secondsSinceMidnight,
                          std::string_view subroutine, std::string_view text);

class TraceLog : public core::WindowModel, public language::TraceSink {
 public:
  // The list never holds this many entries after a line is added.
  static constexpr std::size_t kMostEntries = 1000;
  // Dropped from the front when the list cannot take another entry.
  static constexpr std::size_t kDroppedWhenFull = 100;

  struct Line {
    int Subroutine;
    int LineNumber;
    std::string Text;
    bool operator==(const Line&) const = default;
  };

  TraceLog(core::Clock& clock, TraceFile& file);

  // What a width (35) or height (36) gauge line adds: the gauge's last
  // reading, looked up by the gauge's number.
  std::function<std::optional<double>(int gauge, bool width)> GaugeReading;
  // The list changed (the view shows it again).
  std::function<void()> Changed;
  // Told "Resize": the view applies the display font and colours again.
  std::function<void()> Resized;
  // How many entries the window's list can take (the platform's list; the
  // tests make it small). Unlimited by default.
  void SetListCapacity(std::size_t capacity) { m_capacity = capacity; }

  const std::deque<std::string>& Entries() const { return m_entries; }
  // Entries taken from the front of the list since it was last cleared, and
  // how many times it has been cleared: a view keeps up with the list by them.
  std::uint64_t Dropped() const { return m_dropped; }
  std::uint64_t Clears() const { return m_clears; }
  // The lines of the last run, as the interpreter gave them.
  const std::vector<Line>& Lines() const { return m_lines; }
  // "&Print": every entry as one printed line, then the page is finished.
  void Print(core::Printer& printer) const;

  // language::TraceSink
  void Clear() override;
  language::TraceResult Write(const language::TraceEntry& entry) override;
  std::string Failure() const override { return m_failure; }

  // core::WindowModel
  void RunCommand(std::string_view word) override;

 protected:
  // Closing the window discards its list.
  void OnUnload() override;

 private:
  void AddToList(const std::string& text);
  language::TraceResult AppendToFile(const std::string& text);

  core::Clock& m_clock;
  TraceFile& m_file;
  std::deque<std::string> m_entries;
  std::uint64_t m_dropped = 0;
  std::uint64_t m_clears = 0;
  std::vector<Line> m_lines;
  std::size_t m_capacity = static_cast<std::size_t>(-1);
  bool m_toFile = true;
  std::string m_failure;
};

}  // namespace teska::session
