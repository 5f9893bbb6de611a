// teska-cli listing: the listing of a whole project, every section ticked, as
// the print dialog's "&Print" makes it, written to a PDF file.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

namespace teska::cli {

// time: "HH:MM DD/MM/YY" for the heading (a fixed time for tests); none: now.
// Exit codes as in CliSupport.h; the messages the load shows go to err.
int ListProject(const std::string& path, const std::string& output, const std::optional<std::string>& time,
                std::ostream& out, std::ostream& err);

}  // namespace teska::cli
