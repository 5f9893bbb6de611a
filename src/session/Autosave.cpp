/*
 * Writes a recovery copy of a modified project and finds or handles a copy left by an earlier run.
 * Tick is called often and times the writes through m_dirtySinceMs, with SaveNow doing the actual
 * writing. m_written records that the copy in the folder belongs to this run, and it decides
 * whether Tick and PendingFiles treat that copy as this run's own or as a leftover. Pending,
 * Recover, KeepForLater and DiscardPending all act on the pair of files chosen by PendingFiles.
 */
#include "session/Autosave.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "cell/ProjectFiles.h"
#include "core/BinaryIo.h"
#include "core/Clock.h"
#include "core/Errors.h"
#include "core/Workcell.h"

namespace teska::session {

Autosave::Autosave(core::Workcell& cell, std::filesystem::path folder, core::Clock& clock)
    : m_cell(cell),
      m_copy(folder / kCopyName),
      m_note(folder / kNoteName),
      m_keptCopy(folder / kKeptCopyName),
      m_keptNote(folder / kKeptNoteName),
      m_clock(clock) {}

std::optional<std::pair<std::filesystem::path, std::filesystem::path>> Autosave::PendingFiles() const {
  std::error_code ec;
  // This program's own copy is not a leftover.
  if (!m_written && std::filesystem::is_regular_file(m_copy, ec)) return std::pair{m_copy, m_note};
  // A copy in this folder wins over the kept one, so the kept copy is offered only when no fresh
  // leftover exists.
  if (std::filesystem::is_regular_file(m_keptCopy, ec)) return std::pair{m_keptCopy, m_keptNote};
  return std::nullopt;
}

std::string Autosave::Now() const {
  const core::CalendarDate d = m_clock.Today();
  const int s = static_cast<int>(std::floor(m_clock.SecondsSinceMidnight()));
  char text[32];
  // The hours and minutes come from seconds since midnight. For example, 45296 s gives 45296 /
  // 3600 = 12 and 45296 / 60 % 60 = 34, which prints as "12:34". The year keeps two digits.
  std::snprintf(text, sizeof text, "%02d:%02d %02d/%02d/%02d", s / 3600, s / 60 % 60, d.Day, d.Month,
                d.Year % 100);
  return text;
}

void Autosave::SaveNow() {
  if (!m_cell.ProjectModified) return;
  try {
    // The note first: the copy is what a later start looks for, so a kill
    // between the two never leaves a copy without its project's name.
    core::WriteFileAtomically(m_note, m_cell.ProjectFileName + "\n" + Now() + "\n");
    core::WriteFileAtomically(m_copy, cell::ProjectFiles::WriteProjectBytes(m_cell));
    m_written = true;
  } catch (const core::IoError&) {
    // No copy this time; the next minute tries again.
  }
  // The timer restarts even when writing failed, so the next attempt waits a full period.
  m_dirtySinceMs = m_clock.MonotonicMs();
}

void Autosave::Tick() {
  if (!m_cell.ProjectModified) {
    m_dirtySinceMs = -1;
    // Only this run's own copy is removed, so a leftover copy not yet handled at start-up survives
    // an unmodified project.
    if (m_written) Discard();
    return;
  }
  const std::int64_t now = m_clock.MonotonicMs();
  // The first modified tick only starts the clock. For example, with a 60000 ms period and the
  // first change seen at 1000 ms, the copy is written on the first tick at or after 61000 ms, and
  // the next one a period later.
  if (m_dirtySinceMs < 0) {
    m_dirtySinceMs = now;
    return;
  }
  if (now - m_dirtySinceMs >= m_periodMs) SaveNow();
}

void Autosave::Discard() {
  std::error_code ec;
  // Errors are ignored, so a copy that is already gone is not a failure.
  std::filesystem::remove(m_copy, ec);
  std::filesystem::remove(m_note, ec);
  m_written = false;
}

std::optional<Autosave::Found> Autosave::Pending() const {
  const auto files = PendingFiles();
  if (!files) return std::nullopt;
  Found found;
  std::ifstream in(files->second);
  // A missing or short note gives empty lines. An empty Project then reads as "the new project" in
  // Question.
  std::getline(in, found.Project);
  std::getline(in, found.Time);
  return found;
}

std::string Autosave::Question(const Found& found) {
  const std::string project = found.Project.empty() ? std::string("the new project") : found.Project;
  return "Recover the unsaved changes of " + project + " from " + found.Time + "?";
}

bool Autosave::Recover() {
  const auto files = PendingFiles();
  const auto found = Pending();
  if (!files || !found) return false;
  // The project is read before anything is renamed, so a copy that cannot be read stays where it
  // was found.
  if (!cell::ProjectFiles(m_cell).ReadFile(files->first.string())) return false;
  m_cell.ProjectFileName = found->Project;
  m_cell.ProjectModified = true;
  // The copy becomes this program's own.
  std::error_code ec;
  if (files->first != m_copy) {
    // The note is moved before the copy, in the same order SaveNow writes them, so the copy is
    // never left without its note.
    std::filesystem::rename(files->second, m_note, ec);
    std::filesystem::rename(files->first, m_copy, ec);
  }
  // From here on the copy counts as this run's own: Tick removes it once the project is saved.
  m_written = true;
  m_dirtySinceMs = m_clock.MonotonicMs();
  return true;
}

void Autosave::KeepForLater() {
  const auto files = PendingFiles();
  // A copy that is already the kept one stays where it is. Otherwise the folder's copy is renamed
  // over the kept names.
  if (!files || files->first == m_keptCopy) return;
  std::error_code ec;
  std::filesystem::rename(files->second, m_keptNote, ec);
  std::filesystem::rename(files->first, m_keptCopy, ec);
}

void Autosave::DiscardPending() {
  const auto files = PendingFiles();
  if (!files) return;
  std::error_code ec;
  // Removes whichever pair PendingFiles picks, that is, the folder's copy if one exists, else the
  // kept one.
  std::filesystem::remove(files->first, ec);
  std::filesystem::remove(files->second, ec);
}

}  // namespace teska::session
