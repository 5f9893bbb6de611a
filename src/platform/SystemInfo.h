// The "&System Info..." button of the About box: starts the system-information
// program this platform offers, or says that there is none.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace teska::platform {

// The first of the known system-information programs found on the PATH; empty
// when there is none.
QString FindSystemInfoProgram(const QStringList& candidates = {});

// Starts the program found, else shows "System Information Is Unavailable At
// This Time".
void StartSystemInfo(QWidget* parent);

}  // namespace teska::platform
