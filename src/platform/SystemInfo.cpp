/*
 * Looks on the PATH for a system-information viewer and starts it detached; if none is found, or
 * it fails to start, an information box says so.
 */
#include "platform/SystemInfo.h"

#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>

namespace teska::platform {

QString FindSystemInfoProgram(const QStringList& candidates) {
  // Desktop system-information viewers, most complete first.
  static const QStringList kKnown = {QStringLiteral("hardinfo2"), QStringLiteral("hardinfo"),
                                     QStringLiteral("kinfocenter"), QStringLiteral("gnome-system-monitor"),
                                     QStringLiteral("lshw-gtk")};
  // An empty candidate list falls back to the built-in names, and the first name that resolves to
  // an executable wins.
  for (const QString& name : candidates.isEmpty() ? kKnown : candidates) {
    const QString path = QStandardPaths::findExecutable(name);
    if (!path.isEmpty()) return path;
  }
  return {};
}

void StartSystemInfo(QWidget* parent) {
  const QString program = FindSystemInfoProgram();
  if (!program.isEmpty() && QProcess::startDetached(program, {})) return;
  QMessageBox::information(parent, QStringLiteral("TESKA"),
                           QStringLiteral("System Information Is Unavailable At This Time"));
}

}  // namespace teska::platform
