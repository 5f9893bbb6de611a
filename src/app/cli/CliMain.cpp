// teska-cli: the headless jobs of TESKA.
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>

#include "app/cli/Demo.h"
#include "app/cli/RunProject.h"
#include "core/Workcell.h"
#include "language/StatementTable.h"

namespace {

int Usage() {
  std::cerr << "usage: teska-cli <command>\n"
               "commands:\n"
               "  version      print the program version\n"
               "  demo         build the demonstration cell headless and describe it\n"
               "  statements   list the statement table: index, key, template, field codes\n"
               "  info FILE    read a project or device file and list what it holds\n"
               "  run FILE     run the project's TESKA program offline on simulated time\n"
               "  save-demo FILE  write the demonstration cell as a project file\n";
  return 2;
}

// One line per statement: index, key, template text and field codes, tab-separated.
int ListStatements() {
  const teska::language::StatementTable table = teska::language::BuildStatementTable();
  for (int i = 1; i < teska::language::kStatementCount; ++i) {
    const auto& statement = table[static_cast<std::size_t>(i)];
    std::string codes;
    for (const int code : statement.FieldCodes) {
      if (code == 0) continue;
      if (!codes.empty()) codes += ',';
      codes += std::to_string(code);
    }
    std::cout << i << '\t' << statement.Key << '\t' << teska::language::TemplateText(i) << '\t' << codes
              << '\n';
  }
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
  if (command == "demo") return teska::cli::RunDemo(std::cout);
  if (command == "statements") return ListStatements();
  if (command == "run" && argc == 3) return teska::cli::RunProjectFile(argv[2], std::cout);
  if (command == "info" && argc == 3) return teska::cli::DescribeFile(argv[2], std::cout);
  if (command == "save-demo" && argc == 3) return teska::cli::SaveDemo(argv[2], std::cout);
  return Usage();
}
