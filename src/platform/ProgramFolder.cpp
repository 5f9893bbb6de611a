#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace teska::platform {

std::filesystem::path ProgramFolder() {
  const QByteArray home = qgetenv("TESKA_HOME");
  if (!home.isEmpty()) {
    QDir().mkpath(QString::fromLocal8Bit(home));
    return std::filesystem::path(home.toStdString());
  }
  const QString exeDir = QCoreApplication::applicationDirPath();
  if (QFileInfo(exeDir).isWritable()) return exeDir.toStdString();
  QString data = qEnvironmentVariable("XDG_DATA_HOME");
  if (data.isEmpty()) data = QDir::homePath() + "/.local/share";
  const QString dir = data + "/teska";
  QDir().mkpath(dir);
  return dir.toStdString();
}

}  // namespace teska::platform
