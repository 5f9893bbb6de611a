#include "ui/robots/RobotMenus.h"

#include <QAction>
#include <QMenu>

#include "platform/QtText.h"
#include "robots/RobotControl.h"
#include "robots/RobotProgramEditor.h"

namespace teska::ui {

using platform::Q;

QList<QMenu*> BuildRobotMenus(robots::RobotProgramEditor& editor, const std::function<void()>& changed,
                              QWidget* parent) {
  auto* edit = new QMenu(QStringLiteral("&Edit"), parent);
  QAction* locked = edit->addAction(QStringLiteral("&Edit Locked"));
  locked->setCheckable(true);
  QAction* insert = edit->addAction(QStringLiteral("&Insert"), QKeySequence(Qt::CTRL | Qt::Key_I));
  QAction* remove = edit->addAction(QStringLiteral("&Delete"), QKeySequence(Qt::CTRL | Qt::Key_D));
  QAction* clear = edit->addAction(QStringLiteral("&Clear"));
  QAction* autoNumber =
      edit->addAction(QStringLiteral("&Auto Line Number"), QKeySequence(Qt::CTRL | Qt::Key_A));
  autoNumber->setCheckable(true);
  QObject::connect(edit, &QMenu::aboutToShow, edit, [&editor, locked, insert, remove, clear, autoNumber] {
    locked->setChecked(editor.EditLocked);
    autoNumber->setChecked(editor.AutoNumber);
    for (QAction* a : {insert, remove, clear, autoNumber}) a->setEnabled(!editor.EditLocked);
  });
  QObject::connect(locked, &QAction::triggered, edit, [&editor, changed](bool on) {
    editor.EditLocked = on;
    changed();
  });
  QObject::connect(autoNumber, &QAction::triggered, edit, [&editor](bool on) { editor.AutoNumber = on; });
  const auto command = [&editor, changed](const char* word) {
    return [&editor, changed, word] {
      editor.RunCommand(word);
      changed();
    };
  };
  QObject::connect(insert, &QAction::triggered, edit, command("Insert"));
  QObject::connect(remove, &QAction::triggered, edit, command("Delete"));
  QObject::connect(clear, &QAction::triggered, edit, command("Clear"));

  const QString name = Q(editor.DeviceName());
  auto* run = new QMenu(QStringLiteral("&Run"), parent);
  QAction* online = run->addAction(QStringLiteral("Toggle ") + name + QStringLiteral(" &Online/Offline"),
                                   QKeySequence(Qt::CTRL | Qt::Key_O));
  online->setCheckable(true);
  QAction* start = run->addAction(QStringLiteral("&Start ") + name + QStringLiteral(" Sequence"),
                                  QKeySequence(Qt::Key_F5));
  QAction* step = run->addAction(QStringLiteral("Single Step ") + name + QStringLiteral(" Sequence"),
                                 QKeySequence(Qt::Key_F8));
  QObject::connect(run, &QMenu::aboutToShow, run, [&editor, online, start, step] {
    robots::RobotControl* control = editor.Control();
    const std::int16_t connection = control ? control->Connection() : 0;
    online->setEnabled(control && connection != hardware::connection::kNotConnected);
    online->setChecked(connection == hardware::connection::kOnline);
    start->setEnabled(control && editor.LineCount() >= 2);
    step->setEnabled(control && editor.LineCount() >= 2);
  });
  QObject::connect(online, &QAction::triggered, run, [&editor, changed] {
    if (robots::RobotControl* control = editor.Control()) control->ToggleOnline();
    changed();
  });
  QObject::connect(start, &QAction::triggered, run, [&editor, changed] {
    if (robots::RobotControl* control = editor.Control()) control->Start(false);
    changed();
  });
  QObject::connect(step, &QAction::triggered, run, [&editor, changed] {
    if (robots::RobotControl* control = editor.Control()) control->Start(true);
    changed();
  });
  return {edit, run};
}

}  // namespace teska::ui
