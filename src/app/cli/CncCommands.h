// The commands of teska-cli for a single CNC program file (.ncm, .ncl): its
// blocks listed, and its ASCII export.
#pragma once

#include <iosfwd>
#include <string>

#include "app/cli/CliSupport.h"

namespace teska::cli {

// True when the file starts with the tag of a mill or lathe program file.
bool IsCncProgramFile(const std::string& path);
// info FILE [--json] for a CNC program file: every block with its twelve words
// as stored, its unit scale, pen and comment.
int DescribeCncFile(const std::string& path, const CommandOptions& options, std::ostream& out,
                    std::ostream& err);
// export FILE -o OUT: the program's ASCII export, as File › Export writes it.
int ExportCncFile(const std::string& path, const std::string& target, std::ostream& err);

}  // namespace teska::cli
