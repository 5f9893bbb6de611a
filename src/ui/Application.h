// Start-up of the desktop program: command line, single instance, main window.
#pragma once

namespace teska::ui {

int RunApplication(int argc, char** argv);

}  // namespace teska::ui
