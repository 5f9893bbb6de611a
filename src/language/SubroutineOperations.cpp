/*
 * Adds, renames and removes subroutine slots in a workcell, and decides whether a subroutine
 * window may be closed. Names are asked through the prompts, trimmed, and refused when blank or
 * when they match another in-use slot without regard to case. Adding reuses the lowest free slot
 * or grows the arrays by one, resets its record, clears its editor and loads its window. Renaming
 * and removing refuse slot 0 and free slots; removing asks Yes/No, unloads the window, frees the
 * slot and makes slot 0 current.
 */
#include "language/SubroutineOperations.h"

#include <cctype>
#include <string>

#include "core/Prompts.h"
#include "core/Text.h"
#include "core/Workcell.h"
#include "language/SubroutineEditor.h"

namespace teska::language {

namespace {

// Characters are compared after toupper, so "Pick" and "PICK" match; different lengths never do.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// True when an in-use subroutine other than slot except has the name.
bool NameTaken(const core::Workcell& cell, const std::string& name, int except) {
  for (std::size_t i = 0; i < cell.Subroutines.size(); ++i) {
    // Free slots are skipped, so a removed subroutine's name can be used again; except -1 checks
    // every slot.
    if (static_cast<int>(i) != except && cell.Subroutines[i].InUse != 0 &&
        SameName(cell.Subroutines[i].Name, name))
      return true;
  }
  return false;
}

bool ValidSlot(const core::Workcell& cell, int slot) {
  // Slot 0 fails this test, so Main is never renamed or removed here.
  return slot > 0 && slot < static_cast<int>(cell.Subroutines.size()) &&
         cell.Subroutines[static_cast<std::size_t>(slot)].InUse != 0;
}

}  // namespace

int AddSubroutine(core::Workcell& cell, core::Prompts& prompts) {
  const auto answer = prompts.InputBox("Name", "Add Teska Subroutine", "");
  // A cancelled box and a blank answer both end with -1.
  const std::string name(core::TrimBlanks(answer.value_or("")));
  if (name.empty()) return -1;
  if (NameTaken(cell, name, -1)) {
    prompts.Message("Name must be unique");
    return -1;
  }
  std::size_t slot = 0;
  while (slot < cell.Subroutines.size() && cell.Subroutines[slot].InUse != 0) ++slot;
  if (slot == cell.Subroutines.size()) cell.ResizeSubroutines(slot + 1);

  // A reused slot starts from a default record, not from its old run state.
  cell.Subroutines[slot] = core::SubroutineRecord{};
  cell.Subroutines[slot].Name = name;
  core::WindowModel& window = *cell.SubroutineWindows[slot];
  // Clearing the editor keeps a reused slot's window from showing the lines of a removed
  // subroutine.
  if (auto* editor = dynamic_cast<SubroutineEditor*>(&window)) editor->Clear();
  window.Caption = name;
  cell.LoadWindow(window);
  // The slot is in use from the moment its window is loaded.
  cell.Subroutines[slot].InUse = -1;
  cell.ProjectModified = true;
  return static_cast<int>(slot);
}

bool RenameSubroutine(core::Workcell& cell, int slot, core::Prompts& prompts) {
  if (!ValidSlot(cell, slot)) return false;
  core::SubroutineRecord& record = cell.Subroutines[static_cast<std::size_t>(slot)];
  const auto answer = prompts.InputBox("Name", "Re-Name Teska Subroutine " + record.Name, record.Name);
  const std::string name(core::TrimBlanks(answer.value_or("")));
  if (name.empty()) return false;
  if (NameTaken(cell, name, slot)) {
    prompts.Message("Name must be unique");
    return false;
  }
  record.Name = name;
  cell.SubroutineWindows[static_cast<std::size_t>(slot)]->Caption = name;
  cell.ProjectModified = true;
  return true;
}

bool RemoveSubroutine(core::Workcell& cell, int slot, core::Prompts& prompts) {
  if (!ValidSlot(cell, slot)) return false;
  const std::string& name = cell.Subroutines[static_cast<std::size_t>(slot)].Name;
  const auto answer = prompts.MessageBox("Are you sure that you want to delete " + name, "TESKA",
                                         core::MsgButtons::YesNo, core::MsgIcon::Question);
  if (answer != core::Answer::Yes) return false;
  cell.UnloadWindow(*cell.SubroutineWindows[static_cast<std::size_t>(slot)]);
  cell.Subroutines[static_cast<std::size_t>(slot)].InUse = 0;
  // The removed slot may have been current, so Main takes its place.
  cell.CurrentSubroutine = 0;
  cell.ProjectModified = true;
  return true;
}

bool UserClosesSubroutineWindow(core::Workcell& cell, int slot, core::Prompts& prompts) {
  // Slot 0 is refused with a message; any other slot goes through the Yes/No question.
  if (slot == 0) {
    prompts.Message("Main can't be deleted");
    return false;
  }
  return RemoveSubroutine(cell, slot, prompts);
}

}  // namespace teska::language
