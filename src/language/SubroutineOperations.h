// Adding, renaming and removing TESKA subroutines, and the rule for closing a
// subroutine window by hand. Names compare without regard to case.
#pragma once

namespace teska::core {
class Prompts;
class Workcell;
}  // namespace teska::core

namespace teska::language {

// Asks for a name ("Add Teska Subroutine"); a new or freed slot gets an editor
// window captioned with it. Returns the slot, or -1 when nothing was added.
int AddSubroutine(core::Workcell& cell, core::Prompts& prompts);
// Asks for a new name for slot (never Main). True when the name changed; the
// caller then rebuilds the window menus. Statements naming it are not changed.
bool RenameSubroutine(core::Workcell& cell, int slot, core::Prompts& prompts);
// Asks to delete slot (never Main); Yes unloads its window, frees the slot and
// makes Main current. True when it was removed.
bool RemoveSubroutine(core::Workcell& cell, int slot, core::Prompts& prompts);
// The user closes a subroutine window: Main refuses ("Main can't be deleted"),
// the others ask as RemoveSubroutine does. True when the window may close.
bool UserClosesSubroutineWindow(core::Workcell& cell, int slot, core::Prompts& prompts);

}  // namespace teska::language
