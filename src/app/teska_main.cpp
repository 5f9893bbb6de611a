// teska: the desktop program.
#include <cstring>
#include <iostream>

#include "core/Workcell.h"
#include "ui/Application.h"

namespace {

// Printed by -h or --help; the options it lists beyond those two and --version are handled inside
// RunApplication.
constexpr const char* kHelp =
    "usage: teska [options] [PROJECT]\n"
    "\n"
    "The TESKA workcell desktop: define the cell, write and run TESKA programs,\n"
    "teach robot positions, edit, simulate and compile CNC programs, import\n"
    "drawings. PROJECT (a .tsk project or a device file) is opened at start-up.\n"
    "\n"
    "options:\n"
    "  /b, -b              show the service menus\n"
    "  --run               start the project's TESKA program once it is open\n"
    "  --screenshot FILE   write a picture of the desktop once it has started,\n"
    "                      then end (PROJECT may follow)\n"
    "  -h, --help          print this help\n"
    "  --version           print the program version\n"
    "\n"
    "teska.ini and the demo files are kept in TESKA_HOME when it is set, beside\n"
    "the program in a build tree, and otherwise in $XDG_DATA_HOME/teska\n"
    "(~/.local/share/teska), filled from <prefix>/share/teska on first start.\n"
    "TESKA_USB_BACKEND (simulated, none, absent) chooses the USB modules.\n";

}  // namespace

// Only --version and --help are acted on here, at any position; whichever comes first wins and the
// program exits 0 without starting the desktop. Every other argument, such as /b, --run or
// --screenshot, reaches RunApplication unchanged.
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      // Prints the package version, then the workcell version caption on its own line.
      std::cout << "teska " << TESKA_PACKAGE_VERSION << '\n' << teska::core::kVersionCaption << '\n';
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::cout << kHelp;
      return 0;
    }
  }
  return teska::ui::RunApplication(argc, argv);
}
