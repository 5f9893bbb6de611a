// Refuses a second running copy of the program for the same program folder
// (two copies would write one teska.ini over each other).
#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

namespace teska::platform {

class SingleInstance {
 public:
  explicit SingleInstance(const QString& programFolder);
  // True when this process holds the lock; false when another copy runs.
  bool Acquire();

 private:
  std::unique_ptr<QLockFile> m_lock;
};

}  // namespace teska::platform
