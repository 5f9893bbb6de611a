// teska-cli: the headless jobs of TESKA.
#include <ios>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/CliSupport.h"
#include "app/cli/CncCommands.h"
#include "app/cli/Compile.h"
#include "app/cli/Demo.h"
#include "app/cli/Diff.h"
#include "app/cli/FileCommands.h"
#include "app/cli/Import.h"
#include "app/cli/Listing.h"
#include "app/cli/RobotCommands.h"
#include "app/cli/RunProject.h"
#include "app/cli/Simulate.h"
#include "core/Errors.h"
#include "core/Workcell.h"
#include "language/StatementTable.h"

namespace {

using namespace teska::cli;

// The help text only describes the commands; what is accepted is decided by the file counts in
// kCommands and the checks in main. Usage sends this text to stderr after every problem, and
// --help sends it to stdout.
constexpr const char* kHelp =
    "usage: teska-cli [options] <command> [file ...]\n"
    "\n"
    "commands:\n"
    "  version             print the program version\n"
    "  demo                build the demonstration cell headless and describe it\n"
    "  statements          list the statement table: index, key, template, field codes\n"
    "  info FILE           read a project or device file and list what it holds;\n"
    "                      for a CNC program (.ncm, .ncl) every block with its\n"
    "                      words as stored (-1 empty, -2 Home)\n"
    "  check PROJECT       check the project's TESKA program without running it\n"
    "  run PROJECT         run the project's TESKA program offline on simulated time\n"
    "                      (simulated readings come from a fixed seed: runs repeat)\n"
    "  run --cell simulated PROJECT\n"
    "                      run it online against the simulated cell: the simulated\n"
    "                      modules of teska.ini (default: a Corvin on USB Device 1,\n"
    "                      an Osprane on USB Device 2) with the peripherals of the\n"
    "                      cell definition behind their lines; the result tells\n"
    "                      the traffic the controllers saw on each line\n"
    "  run PROJECT --break SUB:LINE ... --watch NAME ...\n"
    "                      stop each thread before line LINE of subroutine SUB,\n"
    "                      print the tick and the watched values (Flag 3, Counter\n"
    "                      1, Variable A, Digital Sensor 1, Device 0 In 2, Device\n"
    "                      0 Out 1, or any row of the workcell status) and go on\n"
    "                      to the end. --json adds \"breaks\": [{\"subroutine\",\n"
    "                      \"line\", \"tick\", \"values\": {NAME: VALUE}}]\n"
    "  save IN OUT         read a project or device file as it stands and write it\n"
    "                      in the current format\n"
    "  save-demo FILE      write the demonstration cell as a project file\n"
    "  export PROGRAM -o OUT\n"
    "                      write a CNC program (.ncm, .ncl) as the ASCII text of\n"
    "                      File > Export (Windows-1252, CR LF line ends)\n"
    "  compile PROGRAM -o OUT\n"
    "                      compile a CNC program (.ncm, .ncl) to the bytes the\n"
    "                      machine is sent, from the first (192) to the end byte\n"
    "                      (255), without touching PROGRAM; a mill program in run\n"
    "                      mode unless --draw; a lathe program for the tool\n"
    "                      offsets of --lathe-calib, else those teska.ini holds for\n"
    "                      its first lathe, else the set-up's defaults\n"
    "  diff A B            what differs between two projects or two device files\n"
    "                      of one kind: devices and wiring, TESKA subroutines line\n"
    "                      by line, robot positions by name, CNC blocks by their\n"
    "                      words; exit 0 the same, 1 they differ, 3 a file is not\n"
    "                      valid. --json: {\"same\", \"differences\": [{\"section\",\n"
    "                      \"kind\" (added, removed, changed), \"where\", \"a\", \"b\"}]}\n"
    "  import FILE --mill|--lathe -o OUT\n"
    "                      import a drawing, plot or program text (ASCII, and the\n"
    "                      formats whose readers are built: HPGL, DXF, Gerber, NC\n"
    "                      drill) into a new mill (.ncm) or lathe (.ncl) program\n"
    "                      as File > Import does, write it to OUT and print the\n"
    "                      import report: what was converted, and every entity\n"
    "                      skipped, approximated or fitted, with its lines\n"
    "  listing PROJECT -o OUT.pdf [--time \"HH:MM DD/MM/YY\"]\n"
    "                      print the listing of the whole project, every section\n"
    "                      ticked (cell definition, robots, CNC machines, TESKA\n"
    "                      subroutines, each on its own page under the heading\n"
    "                      line), to a PDF file\n"
    "  simulate PROGRAM    run a mill (.ncm) or lathe (.ncl) program through the\n"
    "                      graphical execution headless, with every check the\n"
    "                      drawing makes; prints the end or the failure, the final\n"
    "                      position, the extents and the feed path length in mm.\n"
    "                      A lathe's positions are given as [X, 0, Z] (X the\n"
    "                      radius, Z along the axis); its tool homes are the\n"
    "                      defaults of a lathe set up without offsets in teska.ini;\n"
    "                      depth-of-cut and clearance warnings are listed among the\n"
    "                      messages and the run goes on\n"
    "  robot FILE --xyz    list every line of a robot position program (.cor, .osp,\n"
    "                      .oss, .ke3, .ke4) with its Cartesian pose X, Y, Z in the\n"
    "                      arm's length units and whether the inverse solution\n"
    "                      finds the line's joints again; the calibration (f0, f1,\n"
    "                      f2, GL) comes from the teska.ini section of the file's\n"
    "                      device (CORVIN, OSPRANE, ...), else the defaults\n"
    "\n"
    "options (before or after the file names):\n"
    "  --json              info, check, run, simulate, compile, import, robot: one\n"
    "                      JSON document on stdout; the messages of the run go\n"
    "                      to stderr\n"
    "  --cell simulated    run: online against the simulated cell (see run)\n"
    "  --link HOST:PORT    run: the project's status link on, to the MQTT broker at\n"
    "                      HOST:PORT (prefix and credentials from teska.ini [Link]);\n"
    "                      a broker that does not answer ends the job with exit 1\n"
    "  --break SUB:LINE    run: stop before the line (repeatable)\n"
    "  --watch NAME        run: a value printed at each stop (repeatable)\n"
    "  --xyz               robot: the Cartesian poses of the program's lines\n"
    "  -o FILE             export, compile, import, listing: the file to write\n"
    "  --time TIME         listing: the heading's time instead of now\n"
    "  --mill, --lathe     import: the machine the program is for\n"
    "  --settings FILE     import: the import dialog's fields as JSON: \"mode\"\n"
    "                      (hpgl, drill, gerber, dxf), \"metric\", \"pauseForToolchange\",\n"
    "                      \"robotLoad\", \"blank\" {\"x\", \"y\"}, \"loadPoint\" {\"x\", \"y\"},\n"
    "                      \"mirrorX\", \"mirrorY\", \"drillPads\" (gerber: true drills\n"
    "                      the pads, false cuts the tracks and circles the pads),\n"
    "                      \"pens\" [{\"name\", \"height\", \"depth\",\n"
    "                      \"toolSize\", \"feed\", \"speed\"}]; lengths in mm (inches\n"
    "                      with \"metric\": false); a field left out keeps what the\n"
    "                      dialog shows; a lathe's HPGL sizes as \"latheBlank\" and\n"
    "                      \"latheObject\" {\"radius\", \"length\"} in mm\n"
    "  --format WORD       import: ascii, hpgl, dxf, gerber or drill, the format\n"
    "                      taken when the file could be more than one\n"
    "  --force             import: replace OUT when it exists\n"
    "  --draw              compile: the drawing copy of a mill program\n"
    "  --lathe-calib T1X,T2X,T3X,T4X,T1Z,T2Z,T3Z,T4Z\n"
    "                      compile: the lathe's tool offsets (counts, 16 bits)\n"
    "  -h, --help          print this help\n"
    "  --version           print the program version\n"
    "  --                  what follows are file names\n"
    "\n"
    "exit codes:\n"
    "  0  done (warnings included)\n"
    "  1  the program check, the run or the import failed\n"
    "  2  usage: unknown command or option, wrong number of files\n"
    "  3  a file cannot be read, is not valid, is not the kind the command needs\n"
    "     (check and run need a project), or cannot be written\n"
    "\n"
    "info, check, run and save never write teska.ini, which is read from\n"
    "TESKA_HOME, else from the folder of teska-cli in a build tree, else from\n"
    "$XDG_DATA_HOME/teska (~/.local/share/teska) for an installed teska-cli,\n"
    "which is filled from <prefix>/share/teska on first use. TESKA_USB_BACKEND names\n"
    "the USB backend of check and run (default: none answers).\n";

// Every usage problem returns kExitUsage straight from main, before any file is read; the help
// text gives this as exit code 2.
int Usage(const std::string& problem) {
  std::cerr << "teska-cli: " << problem << "\n\n" << kHelp;
  return kExitUsage;
}

// One line per statement: index, key, template text and field codes, tab-separated.
int ListStatements() {
  // Builds its own table rather than using Statements(), and starts at index 1, so index 0 is
  // never listed.
  const teska::language::StatementTable table = teska::language::BuildStatementTable();
  for (int i = 1; i < teska::language::kStatementCount; ++i) {
    const auto& statement = table[static_cast<std::size_t>(i)];
    std::string codes;
    // Zero codes are left out and the rest are joined with commas: codes {3, 0, 7} print "3,7",
    // and a statement whose codes are all zero prints an empty last column.
    for (const int code : statement.FieldCodes) {
      if (code == 0) continue;
      if (!codes.empty()) codes += ',';
      codes += std::to_string(code);
    }
    std::cout << i << '\t' << statement.Key << '\t' << teska::language::TemplateText(i) << '\t' << codes
              << '\n';
  }
  return kExitDone;
}

// Files is the exact number of file names that must follow the command word; TakesJson says
// whether --json is accepted with it.
struct Command {
  std::string_view Name;
  std::size_t Files;
  bool TakesJson;
};

// main looks the first word up in this table; a name that is not here is refused as an unknown
// command before Execute runs.
constexpr Command kCommands[] = {
    {"version", 0, false}, {"demo", 0, false},    {"statements", 0, false}, {"info", 1, true},
    {"check", 1, true},    {"run", 1, true},      {"save", 2, false},       {"save-demo", 1, false},
    {"export", 1, false},  {"simulate", 1, true}, {"compile", 1, true},     {"import", 1, true},
    {"diff", 2, true},     {"robot", 1, true},    {"listing", 1, false},
};

// main checks the file count and -o first, so files[0] and files[1] exist where a command uses
// them, and options.Output holds a value for export and listing.
int Execute(const std::string& name, const std::vector<std::string>& files, const CommandOptions& options,
            const ImportOptions& import) {
  if (name == "version") {
    std::cout << teska::core::kVersionCaption << '\n';
    return kExitDone;
  }
  if (name == "demo") return RunDemo(std::cout);
  if (name == "statements") return ListStatements();
  if (name == "info") {
    // A CNC program file has its own description, which takes the options and so handles --json
    // itself; any other file goes to the JSON or the text description.
    if (IsCncProgramFile(files[0])) return DescribeCncFile(files[0], options, std::cout, std::cerr);
    return options.Json ? DescribeFileJson(files[0], std::cout, std::cerr)
                        : DescribeFile(files[0], std::cout);
  }
  if (name == "check") return CheckProjectFile(files[0], options, std::cout, std::cerr);
  if (name == "run") return RunProjectFile(files[0], options, std::cout, std::cerr);
  if (name == "save") return SaveFileAs(files[0], files[1], std::cerr);
  if (name == "export") return ExportCncFile(files[0], *options.Output, std::cerr);
  if (name == "simulate") return SimulateCncFile(files[0], options, std::cout, std::cerr);
  if (name == "compile") return CompileCncFile(files[0], options, std::cout, std::cerr);
  if (name == "import") return ImportFile(files[0], options, import, std::cout, std::cerr);
  if (name == "diff") return DiffFiles(files[0], files[1], options, std::cout, std::cerr);
  if (name == "robot") return ListRobotPoses(files[0], options, std::cout, std::cerr);
  if (name == "listing") return ListProject(files[0], *options.Output, options.Time, std::cout, std::cerr);
  // Only save-demo gets this far: every other name in kCommands has a branch above.
  return SaveDemo(files[0], std::cout);
}

}  // namespace

// Options and words may come in any order; all arguments are parsed first, then the option
// combinations are checked against the command, and only then is the command run.
int main(int argc, char** argv) {
  CommandOptions options;
  ImportOptions import;
  bool help = false;
  bool optionsEnd = false;
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A word is anything after "--", anything not starting with '-', and a lone "-" or an empty
    // argument, so "-" is taken as a file name.
    if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
      words.emplace_back(arg);
    } else if (arg == "--") {
      optionsEnd = true;
    } else if (arg == "--json") {
      options.Json = true;
    } else if (arg == "--help" || arg == "-h") {
      help = true;
    } else if (arg == "--version") {
      // --version prints and exits at once, without reading the arguments after it; --help is only
      // noted here and printed after the loop, so an unknown option anywhere on the line still
      // gives a usage error.
      std::cout << "teska-cli " << TESKA_PACKAGE_VERSION << '\n' << teska::core::kVersionCaption << '\n';
      return kExitDone;
    } else if (arg == "--link") {
      // A missing value becomes the empty string, which fails the check. rfind takes the last
      // colon, so the host may hold colons: "broker:1883" gives host "broker" and port 1883, while
      // "broker:0", "broker:70000" and ":1883" are refused.
      const std::string value = i + 1 < argc ? argv[i + 1] : "";
      const std::size_t colon = value.rfind(':');
      int port = 0;
      // port is only assigned once the text after the colon is known to be one to five digits, so
      // stoi neither throws nor overflows; 0 and anything above 65535 fail the range test.
      const bool number = colon != std::string::npos && colon + 1 < value.size() &&
                          value.find_first_not_of("0123456789", colon + 1) == std::string::npos &&
                          value.size() - colon - 1 <= 5 && (port = std::stoi(value.substr(colon + 1))) > 0 &&
                          port <= 65535;
      if (colon == 0 || !number) return Usage("--link takes HOST:PORT");
      options.Link = std::pair<std::string, int>(value.substr(0, colon), port);
      ++i;
    } else if (arg == "--break") {
      const std::string value = i + 1 < argc ? argv[i + 1] : "";
      const std::size_t colon = value.rfind(':');
      const bool number = colon != std::string::npos && colon > 0 && colon + 1 < value.size() &&
                          value.size() - colon - 1 <= 5 &&
                          value.find_first_not_of("0123456789", colon + 1) == std::string::npos;
      // "Main:0" is refused because lines count from 1.
      if (!number || std::stoi(value.substr(colon + 1)) < 1) return Usage("--break takes SUB:LINE");
      options.Breaks.emplace_back(value.substr(0, colon), std::stoi(value.substr(colon + 1)));
      ++i;
    } else if (arg == "--watch") {
      // An empty name, or one of spaces only, is refused; any other text is kept as given.
      if (i + 1 >= argc || std::string_view(argv[i + 1]).find_first_not_of(' ') == std::string_view::npos)
        return Usage("--watch takes a name");
      options.Watches.emplace_back(argv[i + 1]);
      ++i;
    } else if (arg == "--cell") {
      // simulated is the only cell word accepted.
      if (i + 1 >= argc || std::string_view(argv[i + 1]) != "simulated")
        return Usage("--cell takes the word simulated");
      options.SimulatedCell = true;
      ++i;
    } else if (arg == "-o" || arg == "--output") {
      // -o and --output are one option; an empty name is refused, and a later -o replaces an
      // earlier one.
      if (i + 1 >= argc || std::string_view(argv[i + 1]).empty())
        return Usage(std::string(arg) + " takes a file name");
      options.Output = argv[i + 1];
      ++i;
    } else if (arg == "--time") {
      // Any text is taken, even an empty one; its form is not checked here.
      if (i + 1 >= argc) return Usage("--time takes \"HH:MM DD/MM/YY\"");
      options.Time = argv[i + 1];
      ++i;
    } else if (arg == "--mill") {
      import.Mill = true;
    } else if (arg == "--lathe") {
      import.Lathe = true;
    } else if (arg == "--force") {
      import.Force = true;
    } else if (arg == "--settings" || arg == "--format") {
      // --settings and --format share one check; the conditional expression picks which field gets
      // the value.
      if (i + 1 >= argc || std::string_view(argv[i + 1]).empty())
        return Usage(std::string(arg) + (arg == "--format" ? " takes a format word" : " takes a file name"));
      (arg == "--format" ? import.Format : import.Settings) = argv[i + 1];
      ++i;
    } else if (arg == "--xyz") {
      options.Xyz = true;
    } else if (arg == "--draw") {
      options.Draw = true;
    } else if (arg == "--lathe-calib") {
      std::array<int, 8> offsets{};
      // A value that ParseLatheCalibration refuses, or a missing one, ends with usage, so
      // LatheCalibration is only set to a parsed array of eight.
      if (i + 1 >= argc || !ParseLatheCalibration(argv[i + 1], offsets))
        return Usage("--lathe-calib takes eight whole numbers T1X,T2X,T3X,T4X,T1Z,T2Z,T3Z,T4Z");
      options.LatheCalibration = offsets;
      ++i;
    } else {
      // Every other argument that starts with '-' ends here, including a single-letter option
      // other than -o and -h.
      return Usage("unknown option " + std::string(arg));
    }
  }
  // Help wins over the command checks: "teska-cli --help foo" prints the help and exits 0.
  if (help) {
    std::cout << kHelp;
    return kExitDone;
  }
  if (words.empty()) return Usage("no command given");

  // Option values were skipped with ++i, so they never reach words; the first word is the command
  // and the rest are its files.
  const std::string name = words.front();
  const std::vector<std::string> files(words.begin() + 1, words.end());
  const Command* command = nullptr;
  for (const Command& c : kCommands) {
    if (c.Name == name) command = &c;
  }
  if (command == nullptr) return Usage("unknown command " + name);
  // The count must match exactly: "diff a.tsk" and "info a b" are both refused.
  if (files.size() != command->Files) return Usage("wrong number of files for " + name);
  if (options.Json && !command->TakesJson) return Usage("--json does not go with " + name);
  if (options.SimulatedCell && name != "run") return Usage("--cell does not go with " + name);
  if (options.Link && name != "run") return Usage("--link does not go with " + name);
  if ((!options.Breaks.empty() || !options.Watches.empty()) && name != "run")
    return Usage("--break and --watch go with run");
  // --xyz is both required by robot and refused by every other command.
  if (options.Xyz != (name == "robot"))
    return Usage(options.Xyz ? "--xyz does not go with " + name : std::string("robot needs --xyz"));
  if (options.Time && name != "listing") return Usage("--time does not go with " + name);
  // These four commands, and only these, write a file, so -o is required with them and refused
  // with all others.
  const bool writes = name == "export" || name == "compile" || name == "import" || name == "listing";
  if (options.Output && !writes) return Usage("-o does not go with " + name);
  if (!options.Output && writes) return Usage(name + " needs -o OUT");
  if (import.Any() && name != "import")
    return Usage("--mill, --lathe, --settings, --format and --force go with import");
  // Exactly one of --mill and --lathe: giving both, or neither, is refused.
  if (name == "import" && import.Mill == import.Lathe) return Usage("import needs one of --mill and --lathe");
  // When both are given, the message names --draw.
  if ((options.Draw || options.LatheCalibration) && name != "compile")
    return Usage(std::string(options.Draw ? "--draw" : "--lathe-calib") + " does not go with " + name);

  // Only std::ios_base::failure and TeskaError are caught; both print the reason on stderr and
  // leave the exit code and any stdout answer to RefuseFile, which is given the options.
  try {
    return Execute(name, files, options, import);
  } catch (const std::ios_base::failure& e) {
    // A file the reading code could not take (a folder, a device).
    std::cerr << "teska-cli: " << e.what() << '\n';
    return RefuseFile(e.what(), options, std::cout);
  } catch (const teska::core::TeskaError& e) {
    std::cerr << "teska-cli: " << e.what() << '\n';
    return RefuseFile(e.what(), options, std::cout);
  }
}
