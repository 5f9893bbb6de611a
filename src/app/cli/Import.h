// teska-cli import: a drawing, plot or text file imported into a new mill or
// lathe program as File > "&Import..." of a CNC window does, the program
// written as a single program file, and the import report printed.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "app/cli/CliSupport.h"

namespace teska::cli {

struct ImportOptions {
  bool Mill = false;                    // --mill
  bool Lathe = false;                   // --lathe
  std::optional<std::string> Settings;  // --settings DIALOG.json
  bool Force = false;                   // --force: -o may replace a file
  std::optional<std::string> Format;    // --format ascii|hpgl|dxf|gerber|drill
  bool Any() const { return Mill || Lathe || Settings || Force || Format; }
};

// import FILE (--mill|--lathe) -o OUT: 0 done, 1 the import failed (its
// message), 2 usage, 3 FILE cannot be read, the settings are not valid, OUT
// exists (without --force) or cannot be written.
int ImportFile(const std::string& path, const CommandOptions& options, const ImportOptions& import,
               std::ostream& out, std::ostream& err);

}  // namespace teska::cli
