/*
 * Builds the robot window's Edit, Run and Teach Mode menus around one RobotProgramEditor and adds
 * arm-jam items to a given Options menu. Each menu sets its items' ticks and enabled states from
 * the editor in aboutToShow, so they show the state at opening, not at build time. Locking,
 * editing commands, the online toggle, runs and teach-mode choices call changed afterwards; Auto
 * Line Number does not. The lambdas hold the editor, cell, io and prompts by reference, so these
 * must outlive the menus.
 */
#include "ui/robots/RobotMenus.h"

#include <QAction>
#include <QMenu>
#include <QTimer>
#include <memory>

#include "platform/QtText.h"
#include "robots/RobotControl.h"
#include "robots/RobotDialogs.h"
#include "robots/RobotProgramEditor.h"
#include "robots/RobotTeachMenu.h"
#include "ui/robots/CartesianWindow.h"
#include "ui/robots/XyzWindow.h"

namespace teska::ui {

using platform::Q;

QList<QMenu*> BuildRobotMenus(robots::RobotProgramEditor& editor, const std::function<void()>& changed,
                              QWidget* parent, std::function<void(bool)> run) {
  auto* edit = new QMenu(QStringLiteral("&Edit"), parent);
  QAction* locked = edit->addAction(QStringLiteral("&Edit Locked"));
  locked->setCheckable(true);
  QAction* insert = edit->addAction(QStringLiteral("&Insert"), QKeySequence(Qt::CTRL | Qt::Key_I));
  QAction* remove = edit->addAction(QStringLiteral("&Delete"), QKeySequence(Qt::CTRL | Qt::Key_D));
  QAction* clear = edit->addAction(QStringLiteral("&Clear"));
  QAction* autoNumber =
      edit->addAction(QStringLiteral("&Auto Line Number"), QKeySequence(Qt::CTRL | Qt::Key_A));
  autoNumber->setCheckable(true);
  QAction* link = edit->addAction(QStringLiteral("&Link..."));
  QObject::connect(edit, &QMenu::aboutToShow, edit,
                   [&editor, locked, insert, remove, clear, autoNumber, link] {
                     locked->setChecked(editor.EditLocked);
                     autoNumber->setChecked(editor.AutoNumber);
                     // Edit Locked itself stays enabled so the lock can always be lifted.
                     for (QAction* a : {insert, remove, clear, autoNumber, link})
                       a->setEnabled(!editor.EditLocked);
                   });
  QObject::connect(locked, &QAction::triggered, edit, [&editor, changed](bool on) {
    editor.EditLocked = on;
    changed();
  });
  // Only the editor flag changes, and changed is not called.
  QObject::connect(autoNumber, &QAction::triggered, edit, [&editor](bool on) { editor.AutoNumber = on; });
  // Returns one closure per command word; the words are string literals, so the captured pointer
  // stays valid for the menu's life.
  const auto command = [&editor, changed](const char* word) {
    return [&editor, changed, word] {
      editor.RunCommand(word);
      changed();
    };
  };
  QObject::connect(insert, &QAction::triggered, edit, command("Insert"));
  QObject::connect(remove, &QAction::triggered, edit, command("Delete"));
  QObject::connect(clear, &QAction::triggered, edit, command("Clear"));
  QObject::connect(link, &QAction::triggered, edit, command("Link"));

  const QString name = Q(editor.DeviceName());
  auto* runMenu = new QMenu(QStringLiteral("&Run"), parent);
  QAction* online = runMenu->addAction(QStringLiteral("Toggle ") + name + QStringLiteral(" &Online/Offline"),
                                       QKeySequence(Qt::CTRL | Qt::Key_O));
  online->setCheckable(true);
  QAction* start = runMenu->addAction(QStringLiteral("&Start ") + name + QStringLiteral(" Sequence"),
                                      QKeySequence(Qt::Key_F5));
  QAction* step = runMenu->addAction(QStringLiteral("Single Step ") + name + QStringLiteral(" Sequence"),
                                     QKeySequence(Qt::Key_F8));
  QObject::connect(runMenu, &QMenu::aboutToShow, runMenu, [&editor, online, start, step] {
    robots::RobotControl* control = editor.Control();
    // Without a control the connection counts as 0; Start and Single Step then stay disabled, as
    // they also do below two program lines.
    const std::int16_t connection = control ? control->Connection() : 0;
    online->setEnabled(control && connection != hardware::connection::kNotConnected);
    online->setChecked(connection == hardware::connection::kOnline);
    start->setEnabled(control && editor.LineCount() >= 2);
    step->setEnabled(control && editor.LineCount() >= 2);
  });
  QObject::connect(online, &QAction::triggered, runMenu, [&editor, changed] {
    if (robots::RobotControl* control = editor.Control()) control->ToggleOnline();
    changed();
  });
  // With run set, Start and Single Step open the run's window through run; without it they call
  // Start on the control directly.
  const auto startRun = [&editor, changed, run](bool singleStep) {
    return [&editor, changed, run, singleStep] {
      if (run) {
        // Queued: the run's window opens once the menu has closed.
        QTimer::singleShot(0, [run, changed, singleStep] {
          run(singleStep);
          changed();
        });
        return;
      }
      if (robots::RobotControl* control = editor.Control()) control->Start(singleStep);
      changed();
    };
  };
  QObject::connect(start, &QAction::triggered, runMenu, startRun(false));
  QObject::connect(step, &QAction::triggered, runMenu, startRun(true));

  // The Teach mode menu: enabled by the robot's connection as it opens,
  // ticked at the robot's teach mode.
  auto* teachMenu = new QMenu(QStringLiteral("&Teach Mode"), parent);
  // Shared because every item's lambda and every copy of show must keep the same TeachModeMenu
  // alive after this function returns.
  auto teach = std::make_shared<robots::TeachModeMenu>(editor);
  QList<QAction*> items;
  // The separator is stored too, so items[i] lines up with the TeachModeMenu index i used by
  // Select and At.
  for (int i = 0; i < robots::TeachModeMenu::kItems; ++i) {
    if (i == robots::TeachModeMenu::kSeparator) {
      items << teachMenu->addSeparator();
      continue;
    }
    QAction* item =
        teachMenu->addAction(Q(std::string(robots::TeachModeMenu::kCaptions[static_cast<std::size_t>(i)])));
    item->setCheckable(true);
    QObject::connect(item, &QAction::triggered, teachMenu, [teach, i, changed] {
      teach->Select(i);
      changed();
    });
    items << item;
  }
  const auto show = [teach, items] {
    // Refresh updates the states that At then reports for each index.
    teach->Refresh();
    for (int i = 0; i < robots::TeachModeMenu::kItems; ++i) {
      if (i == robots::TeachModeMenu::kSeparator) continue;
      const robots::TeachModeMenu::State& state = teach->At(i);
      items[i]->setVisible(state.Visible);
      items[i]->setEnabled(state.Enabled);
      items[i]->setChecked(state.Checked);
    }
  };
  // The Cartesian items: the robot's XYZ window and its Cartesian window.
  teachMenu->addSeparator();
  QAction* xyz = teachMenu->addAction(QStringLiteral("&XYZ"));
  xyz->setObjectName(QStringLiteral("OpenXyz"));
  QObject::connect(xyz, &QAction::triggered, teachMenu, [&editor] { OpenXyzWindow(editor); });
  QAction* cartesian = teachMenu->addAction(QStringLiteral("&Cartesian"));
  cartesian->setObjectName(QStringLiteral("OpenCartesian"));
  QObject::connect(cartesian, &QAction::triggered, teachMenu,
                   [&editor, parent] { OpenCartesianWindow(editor, parent); });
  // Called once at build time so the items already have their states before the menu first opens.
  show();
  QObject::connect(teachMenu, &QMenu::aboutToShow, teachMenu, [teach, show] {
    // Each opening first calls Opening on the teach menu, then copies the refreshed states onto
    // the items.
    teach->Opening();
    show();
  });
  // Returned in menu-bar order: Edit, Run, Teach Mode.
  return {edit, runMenu, teachMenu};
}

// Appends a separator and two items to an existing menu; both call SetArmJams, with true for
// enable and false for disable.
void AddArmJamItems(QMenu& options, core::Workcell& cell, hardware::IoLayer& io, core::Prompts& prompts) {
  options.addSeparator();
  QAction* enable = options.addAction(QStringLiteral("&Enable arm jams"));
  QAction* disable = options.addAction(QStringLiteral("&Disable arm jams"));
  // Object names let the items be found by name on the menu.
  enable->setObjectName(QStringLiteral("EnableArmJams"));
  disable->setObjectName(QStringLiteral("DisableArmJams"));
  QObject::connect(enable, &QAction::triggered, &options,
                   [&cell, &io, &prompts] { robots::SetArmJams(cell, io, prompts, true); });
  QObject::connect(disable, &QAction::triggered, &options,
                   [&cell, &io, &prompts] { robots::SetArmJams(cell, io, prompts, false); });
}

}  // namespace teska::ui
