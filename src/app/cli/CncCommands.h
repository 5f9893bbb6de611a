// The commands of teska-cli for a single CNC program file (.ncm, .ncl): its
// blocks listed, and its ASCII export.
#pragma once

#include <iosfwd>
#include <string>

#include "app/cli/CliSupport.h"
#include "cnc/CncProgram.h"

namespace teska::cli {

// A single CNC program file read as the desktop opens it.
struct CncFileRead {
  bool Read = false;
  bool Lathe = false;
  cnc::CncProgram Program;
  // Why it could not be read: the last message the load showed, or that the
  // file is no CNC program.
  std::string Message;
};
// Reads the file; the load's messages go to err.
CncFileRead ReadCncProgramFile(const std::string& path, std::ostream& err);

// True when the file starts with the tag of a mill or lathe program file.
bool IsCncProgramFile(const std::string& path);
// info FILE [--json] for a CNC program file: every block with its twelve words
// as stored, its unit scale, pen and comment.
int DescribeCncFile(const std::string& path, const CommandOptions& options, std::ostream& out,
                    std::ostream& err);
// export FILE -o OUT: the program's ASCII export, as File › Export writes it.
int ExportCncFile(const std::string& path, const std::string& target, std::ostream& err);

}  // namespace teska::cli
