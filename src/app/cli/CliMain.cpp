// teska-cli: the headless jobs of TESKA.
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>

#include "core/Workcell.h"

namespace {

int Usage() {
  std::cerr << "usage: teska-cli <command>\n"
               "commands:\n"
               "  version      print the program version\n"
               "  demo         build the demonstration cell headless and describe it\n";
  return 2;
}

int Demo() {
  teska::core::Workcell cell;
  cell.EnsureMainSubroutine();
  std::cout << teska::core::kVersionCaption << " - headless demo\n";
  std::cout << "Subroutines: " << cell.Subroutines.size() << " (" << cell.Subroutines[0].Name << ")\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string_view command = argv[1];
  if (command == "version") {
    std::cout << teska::core::kVersionCaption << '\n';
    return 0;
  }
  if (command == "demo") return Demo();
  return Usage();
}
