/*
 * Builds the Edit and Run menus of a subroutine window and wires each action to a
 * SubroutineEditor, to the Workcell's subroutine list or to a caller's hook. The lambdas capture
 * raw pointers to the editor, cell and prompts and a copy of the hooks, so those objects must
 * outlive the menus. Line-changing items call the editor and then LinesChanged. Subroutine items
 * call the language functions and fire SubroutinesChanged only when they succeed. The Edit Lock
 * tick and the enabled state of the changing items are re-read from the editor when the menu is
 * built, opens or closes.
 */
#include "ui/language/SubroutineMenus.h"

#include <QAction>
#include <QMenu>

#include "core/Workcell.h"
#include "language/SubroutineEditor.h"
#include "language/SubroutineOperations.h"
#include "platform/QtText.h"

namespace teska::ui {

using platform::Q;

QList<QMenu*> BuildSubroutineMenus(language::SubroutineEditor& editor, core::Workcell& cell,
                                   core::Prompts& prompts, const SubroutineMenuHooks& hooks,
                                   QWidget* parent) {
  // Pointers let each lambda copy an address instead of capturing a reference to a parameter; the
  // editor, cell and prompts must stay alive as long as any action can fire.
  language::SubroutineEditor* ed = &editor;
  core::Workcell* wc = &cell;
  core::Prompts* pr = &prompts;
  auto* edit = new QMenu(QStringLiteral("&Edit"), parent);
  auto* lock = edit->addAction(QStringLiteral("&Edit Lock"));
  lock->setCheckable(true);
  // The hooks are captured by value, so later changes to the caller's struct do not reach these
  // menus; a missing LinesChanged is simply skipped.
  auto changed = [hooks] {
    if (hooks.LinesChanged) hooks.LinesChanged();
  };
  auto* insert = edit->addAction(QStringLiteral("&Insert"));
  insert->setShortcut(QKeySequence(QStringLiteral("Ctrl+I")));
  QObject::connect(insert, &QAction::triggered, edit, [ed, changed] {
    ed->InsertLine();
    changed();
  });
  auto* del = edit->addAction(QStringLiteral("&Delete"));
  del->setShortcut(QKeySequence(QStringLiteral("Ctrl+D")));
  QObject::connect(del, &QAction::triggered, edit, [ed, changed] {
    ed->DeleteLine();
    changed();
  });
  auto* clear = edit->addAction(QStringLiteral("&Clear"));
  QObject::connect(clear, &QAction::triggered, edit, [ed, changed] {
    ed->ClearLines();
    changed();
  });
  auto* undo = edit->addAction(QStringLiteral("&Undo"));
  undo->setShortcut(QKeySequence(QStringLiteral("Ctrl+Z")));
  QObject::connect(undo, &QAction::triggered, edit, [ed, changed] {
    ed->Undo();
    changed();
  });
  auto* redo = edit->addAction(QStringLiteral("&Redo"));
  redo->setShortcut(QKeySequence(QStringLiteral("Ctrl+Y")));
  QObject::connect(redo, &QAction::triggered, edit, [ed, changed] {
    ed->Redo();
    changed();
  });
  auto* autoNumber = edit->addAction(QStringLiteral("&Auto Line Number"));
  autoNumber->setCheckable(true);
  autoNumber->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
  // This only sets the editor's flag; the tick is read back from the editor each time the menu
  // opens.
  QObject::connect(autoNumber, &QAction::triggered, edit, [ed](bool on) { ed->AutoLineNumber = on; });
  edit->addSeparator();
  auto* add = edit->addAction(QStringLiteral("Add &Teska Subroutine..."));
  QObject::connect(add, &QAction::triggered, edit, [wc, pr, hooks] {
    // A negative index from AddSubroutine means nothing was added, so SubroutinesChanged fires
    // only for a real addition.
    if (language::AddSubroutine(*wc, *pr) >= 0 && hooks.SubroutinesChanged) hooks.SubroutinesChanged();
  });
  // The slot and its name are fixed when the menus are built: the captions and the Remove and
  // Rename lambdas keep this slot and do not follow a later change of slot.
  const int slot = editor.Slot();
  // A slot past the end of the list gives an empty name, so the caption ends with the bare dash.
  const std::string name = slot < static_cast<int>(cell.Subroutines.size())
                               ? cell.Subroutines[static_cast<std::size_t>(slot)].Name
                               : std::string();
  auto* remove = edit->addAction(QStringLiteral("&Remove Teska Subroutine - ") + Q(name));
  QObject::connect(remove, &QAction::triggered, edit, [wc, pr, slot, hooks] {
    if (language::RemoveSubroutine(*wc, slot, *pr) && hooks.SubroutinesChanged) hooks.SubroutinesChanged();
  });
  auto* rename = edit->addAction(QStringLiteral("Re&Name Teska Subroutine - ") + Q(name));
  QObject::connect(rename, &QAction::triggered, edit, [wc, pr, slot, hooks] {
    if (language::RenameSubroutine(*wc, slot, *pr) && hooks.SubroutinesChanged) hooks.SubroutinesChanged();
  });
  // Slot 0 offers no Remove or Rename; the actions exist but stay hidden.
  remove->setVisible(slot != 0);
  rename->setVisible(slot != 0);
  auto* link = edit->addAction(QStringLiteral("&Link..."));
  // With no LinkOptions hook the item is greyed out, and the lambda checks again before calling.
  link->setEnabled(static_cast<bool>(hooks.LinkOptions));
  QObject::connect(link, &QAction::triggered, edit, [hooks] {
    if (hooks.LinkOptions) hooks.LinkOptions();
  });
  edit->addSeparator();
  QList<QAction*> clipboard;
  // Cut, Copy and Paste get captions and shortcuts but no connection; they are disabled every time
  // the menu opens.
  for (const auto& [caption, keys] :
       {std::pair{"Cut", "Ctrl+X"}, std::pair{"Copy", "Ctrl+C"}, std::pair{"Paste", "Ctrl+V"}}) {
    auto* a = edit->addAction(QString::fromLatin1(caption));
    a->setShortcut(QKeySequence(QString::fromLatin1(keys)));
    clipboard << a;
  }
  // The items that change the lines are disabled while the lock is on (their
  // keys too); the editor refuses them anyway.
  const QList<QAction*> changing{insert, del, clear, undo, redo};
  // Ticks Edit Lock from the editor and enables insert, delete, clear, undo and redo exactly when
  // the lock is off.
  auto showLock = [ed, lock, changing] {
    lock->setChecked(ed->EditLock);
    for (QAction* a : changing) a->setEnabled(!ed->EditLock);
  };
  // The editor's flag is written first so that showLock reads the new value.
  QObject::connect(lock, &QAction::triggered, edit, [ed, showLock, hooks](bool on) {
    ed->EditLock = on;
    showLock();
    if (hooks.EditLockChanged) hooks.EditLockChanged();
  });
  // Run once at build time so the items match the editor before the menu is first opened.
  showLock();
  // Ticks follow the editor each time the menu opens; the clipboard items have
  // no function in this window.
  QObject::connect(edit, &QMenu::aboutToShow, edit, [ed, showLock, autoNumber, clipboard, undo, redo] {
    showLock();
    autoNumber->setChecked(ed->AutoLineNumber);
    for (QAction* a : clipboard) a->setEnabled(false);
    // While open, Undo and Redo also need something to undo or redo; the aboutToHide handler
    // re-enables them whenever unlocked, so their shortcuts reach the editor while the menu is
    // closed.
    undo->setEnabled(!ed->EditLock && ed->CanUndo());
    redo->setEnabled(!ed->EditLock && ed->CanRedo());
  });
  // The keys work while the menu is closed; the editor checks for itself.
  QObject::connect(edit, &QMenu::aboutToHide, edit, [showLock] { showLock(); });

  // Start and Single Step both go through StartRun, passing false or true for single stepping.
  auto* run = new QMenu(QStringLiteral("&Run"), parent);
  auto* start = run->addAction(QStringLiteral("&Start"));
  start->setShortcut(QKeySequence(Qt::Key_F5));
  QObject::connect(start, &QAction::triggered, run, [hooks] {
    if (hooks.StartRun) hooks.StartRun(false);
  });
  auto* step = run->addAction(QStringLiteral("Single Step"));
  step->setShortcut(QKeySequence(Qt::Key_F8));
  QObject::connect(step, &QAction::triggered, run, [hooks] {
    if (hooks.StartRun) hooks.StartRun(true);
  });
  run->addSeparator();
  auto* toCursor = run->addAction(QStringLiteral("Run to C&ursor"));
  toCursor->setShortcut(QKeySequence(QStringLiteral("Ctrl+F10")));
  // Run to Cursor and Toggle Breakpoint are greyed out without their hook; when they fire, they
  // pass the editor's current row as read at that moment.
  toCursor->setEnabled(static_cast<bool>(hooks.RunToCursor));
  QObject::connect(toCursor, &QAction::triggered, run, [ed, hooks] {
    if (hooks.RunToCursor) hooks.RunToCursor(ed->CurrentRow());
  });
  auto* breakpoint = run->addAction(QStringLiteral("Toggle &Breakpoint"));
  breakpoint->setShortcut(QKeySequence(Qt::Key_F9));
  breakpoint->setEnabled(static_cast<bool>(hooks.ToggleBreakpoint));
  QObject::connect(breakpoint, &QAction::triggered, run, [ed, hooks] {
    if (hooks.ToggleBreakpoint) hooks.ToggleBreakpoint(ed->CurrentRow());
  });
  // The Edit menu comes first, then Run; both are children of parent.
  return {edit, run};
}

}  // namespace teska::ui
