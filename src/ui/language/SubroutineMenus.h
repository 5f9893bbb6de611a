// The subroutine window's own menus: Edit (line editing, Edit Lock, Auto Line
// Number, adding, renaming and removing subroutines) and Run (Start, Single
// Step, breakpoints, Run to Cursor), shown after the File menu while the window is active.
#pragma once

#include <QList>
#include <functional>

class QMenu;
class QWidget;

namespace teska::core {
class Prompts;
class Workcell;
}  // namespace teska::core

namespace teska::language {
class SubroutineEditor;
}

namespace teska::ui {

struct SubroutineMenuHooks {
  // Starts a run of the program (single step or not).
  std::function<void(bool singleStep)> StartRun;
  // After a subroutine was added, renamed or removed: menus and focus follow.
  std::function<void()> SubroutinesChanged;
  // After the lines changed from a menu.
  std::function<void()> LinesChanged;
  // After Edit Lock was ticked or cleared: the window shows it.
  std::function<void()> EditLockChanged;
  // "&Link...": the status link's options.
  std::function<void()> LinkOptions;
  // Run › "Toggle &Breakpoint" (F9) and "Run to C&ursor" (Ctrl+F10), on the
  // editor's current line.
  std::function<void(int line)> ToggleBreakpoint;
  std::function<void(int line)> RunToCursor;
};

// The menus belong to parent (the MDI child); they act on the editor.
QList<QMenu*> BuildSubroutineMenus(language::SubroutineEditor& editor, core::Workcell& cell,
                                   core::Prompts& prompts, const SubroutineMenuHooks& hooks, QWidget* parent);

}  // namespace teska::ui
