// Nothing lost: while a project has unsaved changes it is written, in its own
// format, to a recovery copy beside teska.ini every minute (and before a run
// starts), through a new file renamed over the last copy, never over the
// user's file. The copy goes once the project has no unsaved changes (saved,
// closed) or the program ends normally. After a crash or a kill the next start
// finds it and offers it back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace teska::core {
class Clock;
class Workcell;
}  // namespace teska::core

namespace teska::session {

class Autosave {
 public:
  static constexpr std::int64_t kPeriodMs = 60'000;
  static constexpr const char* kCopyName = "Recovery.tsk";
  static constexpr const char* kNoteName = "Recovery.txt";
  static constexpr const char* kKeptCopyName = "Recovery-kept.tsk";
  static constexpr const char* kKeptNoteName = "Recovery-kept.txt";

  Autosave(core::Workcell& cell, std::filesystem::path folder, core::Clock& clock);

  // The copy as it is now; called often (every second): writes the copy when
  // the project has had unsaved changes for a minute since the last copy, and
  // removes it when the project has none.
  void Tick();
  // Before a run starts: the copy of the changes as they are.
  void SaveNow();
  // The program ends normally: the copy goes.
  void Discard();

  struct Found {
    std::string Project;  // the project's file name (empty: never saved)
    std::string Time;     // "HH:MM DD/MM/YY" of the copy
  };
  // A copy left by a program that did not end normally.
  std::optional<Found> Pending() const;
  // "Recover the unsaved changes of <project> from <time>?"
  static std::string Question(const Found& found);
  // "Keep the unsaved changes for later?"
  static constexpr const char* kKeepQuestion = "Keep the unsaved changes for later?";
  // Opens the copy as the project, modified, under the project's own name.
  // False (the copy kept) when it cannot be read.
  bool Recover();
  // The copy is kept aside, offered again at the next start; this program's
  // own copies do not replace it.
  void KeepForLater();
  // The copy found at start-up goes.
  void DiscardPending();

  const std::filesystem::path& CopyPath() const { return m_copy; }
  // How long changes wait before their copy is written; the desktop's kill
  // test shortens it so that it need not wait a minute.
  void SetPeriodMs(std::int64_t periodMs) { m_periodMs = periodMs; }
  std::int64_t PeriodMs() const { return m_periodMs; }

 private:
  std::string Now() const;
  // The pending copy and its note: this folder's copy, else the one kept.
  std::optional<std::pair<std::filesystem::path, std::filesystem::path>> PendingFiles() const;

  core::Workcell& m_cell;
  std::filesystem::path m_copy;
  std::filesystem::path m_note;
  std::filesystem::path m_keptCopy;
  std::filesystem::path m_keptNote;
  core::Clock& m_clock;
  std::int64_t m_periodMs = kPeriodMs;
  std::int64_t m_dirtySinceMs = -1;
  bool m_written = false;
};

}  // namespace teska::session
