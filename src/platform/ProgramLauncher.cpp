/*
 * Starts a program detached: the first argument names the program and the rest are passed to it
 * unchanged.
 */
#include "platform/ProgramLauncher.h"

#include <QProcess>
#include <QStringList>

#include "platform/QtText.h"

namespace teska::platform {

bool QtProgramLauncher::Start(const std::vector<std::string>& arguments) {
  // An empty list or an empty program name fails without starting anything.
  if (arguments.empty() || arguments.front().empty()) return false;
  QStringList rest;
  for (std::size_t i = 1; i < arguments.size(); ++i) rest << Q(arguments[i]);
  return QProcess::startDetached(Q(arguments.front()), rest);
}

}  // namespace teska::platform
