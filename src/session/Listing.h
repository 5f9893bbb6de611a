// The listing of a whole project (File › Print): the sections the print
// dialog offers, the heading line, the printed job with a page per section,
// the typed copy into a word processor and the word processor's start. Each
// section's window lists itself on "Print" or "WritePrint".
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace teska::core {
class Clock;
class IniFile;
class Printer;
class ProgramLauncher;
class Prompts;
class Workcell;
class WindowModel;
}  // namespace teska::core

namespace teska::session {

struct ListingSection {
  std::string Caption;
  // The window that lists the section; null when the device has none.
  core::WindowModel* Window = nullptr;
  bool Ticked = true;
};

// "Cell Definition"; each robot (every device but CNC machines and
// expanders), each CNC machine, in device-list order, by device name; each
// subroutine in use, in slot order, as "Teska - " + name. All ticked.
std::vector<ListingSection> ListingSections(core::Workcell& cell);

struct ListingTime {
  int Hour = 0;
  int Minute = 0;
  int Day = 1;
  int Month = 1;
  int Year = 2000;
};

ListingTime ListingTimeNow(const core::Clock& clock);
// "HH:MM DD/MM/YY" (the form the heading shows); nullopt for anything else.
std::optional<ListingTime> ParseListingTime(std::string_view text);
// "Listing of TESKA file " + project + "  " + " HH:MM DD/MM/YY".
std::string ListingHeading(std::string_view projectFileName, const ListingTime& time);

// The heading line at the margin and an empty line; then for each ticked
// section its window's "Print", a new page and the heading line again; then
// the job ends. The printer font is the caller's to set.
void PrintListing(core::Printer& printer, int margin, std::string_view heading,
                  std::span<const ListingSection> sections);
// "WritePrint" to the window of each ticked section, in order.
void TypeListing(std::span<const ListingSection> sections);
// Single-device mode: the one device's program, no heading; then the job ends.
void PrintSingleDevice(core::Workcell& cell, core::Printer& printer);

// The words of a command line as a POSIX shell splits them: blanks separate
// words; single quotes keep everything up to the next one; double quotes keep
// blanks and single quotes, a backslash in them escaping only $ ` " \ and a
// line end; a backslash outside quotes keeps the next character. Nothing is
// expanded. nullopt for an unclosed quote or a trailing backslash.
std::optional<std::vector<std::string>> SplitCommandLine(std::string_view line);

// The "&WP" button's start: the input box proposing teska.ini's
// "Printer"/"WP" (default "Write"), the answer split into words and started
// without a shell. A start that fails shows "Unable to run " + answer (nothing
// for an empty answer or Cancel) and stores nothing; a started command is
// stored when it differs from the stored one other than in case. True when
// the word processor started.
bool StartWordProcessor(core::IniFile& ini, core::Prompts& prompts, core::ProgramLauncher& launcher);

}  // namespace teska::session
