/*
 * Catches exceptions that escape event handling. GuardedApplication::notify wraps the base class's
 * dispatch, and anything thrown from it is reported by ShowEscapedError. That function writes the
 * message to stderr and shows a modal box. The event then counts as not handled, and the event
 * loop goes on.
 */
#include "ui/ErrorGuard.h"

#include <QMessageBox>
#include <QWidget>
#include <cstdio>
#include <exception>

namespace teska::ui {

void ShowEscapedError(const char* what) {
  const QString text = QStringLiteral(
                           "An unexpected error stopped the last action:\n%1\n\n"
                           "TESKA goes on; save the project to keep your work.")
                           .arg(QString::fromUtf8(what));
  std::fprintf(stderr, "teska: %s\n", what);
  // An open modal dialog is preferred as the owner, so the box appears above it; otherwise the
  // active window is used, or no owner at all.
  QWidget* owner = QApplication::activeModalWidget();
  if (!owner) owner = QApplication::activeWindow();
  QMessageBox box(QMessageBox::Critical, QStringLiteral("TESKA"), text, QMessageBox::Ok, owner);
  box.setObjectName(QStringLiteral("EscapedError"));
  box.exec();
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ShowEscapedError(e.what());
  } catch (...) {
    // An exception that is not a std::exception has no text of its own, so a fixed text stands in
    // its place.
    ShowEscapedError("unknown error");
  }
  // Reached only after an exception: the event is reported as not handled.
  return false;
}

}  // namespace teska::ui
