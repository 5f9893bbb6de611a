/*
 * Makes the listing of a whole project as a PDF from the command line. It checks the --time text
 * and refuses a file whose head carries a tag other than TSK. It then builds a headless session
 * whose printer writes the PDF and loads the project into its cell. Last, it prints a heading and
 * every section with the margin from teska.ini, and writes the section and page counts to out.
 */
#include "app/cli/Listing.h"

#include <cstdint>
#include <ostream>

#include "app/cli/CliSupport.h"
#include "cell/ProjectFiles.h"
#include "core/Clock.h"
#include "core/EventPump.h"
#include "core/Workcell.h"
#include "session/HeadlessServices.h"
#include "session/Listing.h"
#include "session/PdfPrinter.h"
#include "session/Session.h"

namespace teska::cli {

int ListProject(const std::string& path, const std::string& output, const std::optional<std::string>& time,
                std::ostream& out, std::ostream& err) {
  // Parsed before any file is touched, so a bad --time is a usage error whatever the file holds.
  std::optional<session::ListingTime> fixed;
  if (time) {
    fixed = session::ParseListingTime(*time);
    if (!fixed) {
      err << "teska-cli: --time takes \"HH:MM DD/MM/YY\"\n";
      return kExitUsage;
    }
  }
  const auto head = ReadFileHead(path);
  CliPrompts prompts(err);
  // Only a head that was read and carries another tag is refused here; when no head can be read,
  // the load below decides.
  if (head && head->Tag != "TSK") {
    prompts.Message("File " + path + " is not a project", "Load");
    return kExitBadFile;
  }
  // The session's printer is the PDF: every window prints its section on it.
  session::PdfPrinter printer(output);
  core::SystemClock clock;
  session::NoKeystrokes keys;
  core::NoOtherEvents events;
  session::NoViews views;
  session::SessionOptions options;
  options.ProgramFolder = ProgramFolder();
  session::Session session({prompts, clock, printer, keys, events, views}, std::move(options));
  // Hardware starts before the cell is taken and the project is read into it.
  session.StartHardware();
  core::Workcell& cell = session.Cell();
  cell::ProjectFiles files(cell);
  if (!files.ReadFile(path)) return kExitBadFile;

  // The dialog's printer font is the display font; teska.ini's margin is read
  // (and left as it is) for the heading and for every window's listing.
  printer.SetFont(cell.Font);
  const std::int32_t indent = session.Ini().ReadInt("Printer", "Indent", 5);
  // A value outside 1 to 200 leaves the cell's margin as it was; Indent=0, for example, keeps the
  // current PrinterIndent.
  if (indent >= 1 && indent <= 200) cell.PrinterIndent = static_cast<std::int16_t>(indent);
  const int margin = cell.PrinterIndent;
  const std::string heading =
      session::ListingHeading(cell.ProjectFileName, fixed ? *fixed : session::ListingTimeNow(clock));
  const std::vector<session::ListingSection> sections = session::ListingSections(cell);
  session::PrintListing(printer, margin, heading, sections);
  out << output << ": " << sections.size() << " sections, " << printer.PagesPrinted() << " pages\n";
  return kExitDone;
}

}  // namespace teska::cli
