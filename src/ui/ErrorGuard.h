// The last line of defence at the desktop's edge: an exception that escapes a
// menu item, a timer or any other event handler is shown in a box, and the
// program, with the project it holds, goes on.
#pragma once

#include <QApplication>

namespace teska::ui {

// Shows an error that escaped a handler, over the active window.
void ShowEscapedError(const char* what);

// The desktop program's application object: every event goes through its
// notify, which catches what the handler let escape.
class GuardedApplication : public QApplication {
 public:
  GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

  // QCoreApplication
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace teska::ui
