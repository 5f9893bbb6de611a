#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QStandardPaths>

namespace teska::platform {

SingleInstance::SingleInstance(const QString& programFolder) {
  // The lock lives in the user's runtime folder, named after the program folder,
  // so a read-only program folder still works.
  QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (runtime.isEmpty()) runtime = QDir::tempPath();
  const QByteArray key =
      QCryptographicHash::hash(QDir(programFolder).canonicalPath().toUtf8(), QCryptographicHash::Sha1)
          .toHex();
  m_lock = std::make_unique<QLockFile>(runtime + QStringLiteral("/teska-") +
                                       QString::fromLatin1(key.left(16)) + QStringLiteral(".lock"));
  m_lock->setStaleLockTime(0);
}

bool SingleInstance::Acquire() { return m_lock->tryLock(100); }

}  // namespace teska::platform
