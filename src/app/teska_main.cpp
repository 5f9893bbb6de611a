// teska: the desktop program.
#include "ui/Application.h"

int main(int argc, char** argv) { return teska::ui::RunApplication(argc, argv); }
