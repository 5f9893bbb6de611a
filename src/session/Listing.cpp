/*
 * Builds and prints the project listing. ListingSections gathers the cell definition, then the
 * robot devices, the CNC machines and the subroutines in use, each ticked. PrintListing prints the
 * heading, then asks each ticked section's window to print itself, each followed by a page break
 * and the heading again; TypeListing sends "WritePrint" to the same windows instead.
 * ParseListingTime and ListingHeading read and format the "HH:MM DD/MM/YY" stamp.
 * StartWordProcessor launches the stored command after SplitCommandLine splits it into words with
 * shell-style quoting.
 */
#include "session/Listing.h"

#include <cmath>
#include <cstdio>

#include "core/Clock.h"
#include "core/DeviceKinds.h"
#include "core/IniFile.h"
#include "core/Printer.h"
#include "core/ProgramLauncher.h"
#include "core/Prompts.h"
#include "core/WindowCommands.h"
#include "core/WindowModel.h"
#include "core/Workcell.h"

namespace teska::session {

namespace {

bool IsCnc(std::int16_t kind) { return kind == core::kind::kQuarnMill || kind == core::kind::kQuarnLathe; }

// Every kind that is not free, CNC or an expander is listed as a robot section.
bool IsRobotSection(std::int16_t kind) {
  return kind != core::kind::kFree && !IsCnc(kind) && kind != core::kind::kExpander;
}

std::string TwoDigits(int n) {
  char text[8];
  // Keeps the last two digits and wraps negative numbers: 2024 gives "24" and -3 gives "97".
  std::snprintf(text, sizeof text, "%02d", ((n % 100) + 100) % 100);
  return text;
}

// Reads two ASCII digits starting at at. It fails, leaving value unchanged, when fewer than two
// characters remain or either one is not a digit.
bool Digits(std::string_view text, std::size_t at, int& value) {
  if (at + 2 > text.size()) return false;
  const char a = text[at];
  const char b = text[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return false;
  value = (a - '0') * 10 + (b - '0');
  return true;
}

void HeadingLine(core::Printer& printer, int margin, std::string_view heading) {
  printer.Print(margin, heading);
  printer.EndLine();
  printer.EndLine();
}

void Send(const ListingSection& section, std::string_view word) {
  // An unticked section, or one without a loaded window, is skipped without notice.
  if (section.Ticked && section.Window) core::SendWindowCommand(*section.Window, word);
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::vector<ListingSection> ListingSections(core::Workcell& cell) {
  std::vector<ListingSection> sections;
  sections.push_back({"Cell Definition", cell.CellDefinitionWindow.get(), true});
  // Two passes list every robot before any CNC machine, whatever their order in Devices; each
  // window is looked up by device index.
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t e = 0; e < cell.Devices.size(); ++e) {
      const core::DeviceEntry& entry = cell.Devices[e];
      if (pass == 0 ? !IsRobotSection(entry.Kind) : !IsCnc(entry.Kind)) continue;
      sections.push_back({entry.Name, cell.DeviceWindow(static_cast<int>(e)), true});
    }
  }
  for (std::size_t s = 0; s < cell.Subroutines.size(); ++s) {
    if (cell.Subroutines[s].InUse == 0) continue;
    // A subroutine in use with no window still gets a section, with a null window that Send skips.
    core::WindowModel* window = s < cell.SubroutineWindows.size() ? cell.SubroutineWindows[s].get() : nullptr;
    sections.push_back({"Teska - " + cell.Subroutines[s].Name, window, true});
  }
  return sections;
}

ListingTime ListingTimeNow(const core::Clock& clock) {
  const core::CalendarDate today = clock.Today();
  // Time is rounded down to whole minutes: 86399.5 seconds gives 1439 minutes, which is 23:59.
  const int minutes = static_cast<int>(std::floor(clock.SecondsSinceMidnight() / 60.0));
  return {minutes / 60 % 24, minutes % 60, today.Day, today.Month, today.Year};
}

std::optional<ListingTime> ParseListingTime(std::string_view text) {
  // HH:MM DD/MM/YY
  if (text.size() != 14 || text[2] != ':' || text[5] != ' ' || text[8] != '/' || text[11] != '/')
    return std::nullopt;
  // "12:05 03/07/24" gives 12, 5, 3, 7 and year 2024.
  ListingTime t;
  int year = 0;
  if (!Digits(text, 0, t.Hour) || !Digits(text, 3, t.Minute) || !Digits(text, 6, t.Day) ||
      !Digits(text, 9, t.Month) || !Digits(text, 12, year))
    return std::nullopt;
  if (t.Hour > 23 || t.Minute > 59 || t.Day < 1 || t.Day > 31 || t.Month < 1 || t.Month > 12)
    return std::nullopt;
  // A two-digit year always lands in 2000..2099.
  t.Year = 2000 + year;
  return t;
}

std::string ListingHeading(std::string_view projectFileName, const ListingTime& time) {
  // The file name is followed by three spaces, as in "Listing of TESKA file a.tsk   12:05
  // 03/07/24".
  return "Listing of TESKA file " + std::string(projectFileName) + "  " + " " + TwoDigits(time.Hour) + ":" +
         TwoDigits(time.Minute) + " " + TwoDigits(time.Day) + "/" + TwoDigits(time.Month) + "/" +
         TwoDigits(time.Year);
}

void PrintListing(core::Printer& printer, int margin, std::string_view heading,
                  std::span<const ListingSection> sections) {
  // Because the heading follows each page break, the job's last page holds only the heading.
  HeadingLine(printer, margin, heading);
  for (const ListingSection& section : sections) {
    if (!section.Ticked) continue;
    Send(section, "Print");
    printer.NewPage();
    HeadingLine(printer, margin, heading);
  }
  printer.EndJob();
}

void TypeListing(std::span<const ListingSection> sections) {
  for (const ListingSection& section : sections) Send(section, "WritePrint");
}

void PrintSingleDevice(core::Workcell& cell, core::Printer& printer) {
  if (!cell.Devices.empty()) {
    const std::int16_t kind = cell.Devices[0].Kind;
    // A free entry and an expander have no program to print.
    if (kind != core::kind::kFree && kind != core::kind::kExpander) {
      // Only the first device's window is asked to print; with no devices the job is just ended.
      if (core::WindowModel* window = cell.DeviceWindow(0)) core::SendWindowCommand(*window, "Print");
    }
  }
  printer.EndJob();
}

// Words are separated by spaces, tabs and line ends; '' or "" produce an empty word. A word line
// of ed "my file" 'x y' gives ed, my file and x y. An unclosed quote or a final backslash gives
// nullopt.
std::optional<std::vector<std::string>> SplitCommandLine(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
      ++i;
    } else if (c == '\\') {
      if (i + 1 >= line.size()) return std::nullopt;
      // A backslash before a line end joins the lines.
      if (line[i + 1] != '\n') {
        word += line[i + 1];
        inWord = true;
      }
      i += 2;
    } else if (c == '\'') {
      const std::size_t end = line.find('\'', i + 1);
      if (end == std::string_view::npos) return std::nullopt;
      // Single quotes take their text literally, backslashes included.
      word.append(line.substr(i + 1, end - i - 1));
      inWord = true;
      i = end + 1;
    } else if (c == '"') {
      inWord = true;
      ++i;
      for (;;) {
        if (i >= line.size()) return std::nullopt;
        const char d = line[i];
        if (d == '"') {
          ++i;
          break;
        }
        if (d == '\\' && i + 1 < line.size()) {
          const char e = line[i + 1];
          // Inside double quotes a backslash escapes only $, `, " and \; before any other
          // character it is kept, so "a\b" gives a\b.
          if (e == '$' || e == '`' || e == '"' || e == '\\') {
            word += e;
            i += 2;
            continue;
          }
          // A backslash before a line end inside double quotes drops both characters.
          if (e == '\n') {
            i += 2;
            continue;
          }
        }
        word += d;
        ++i;
      }
    } else {
      word += c;
      inWord = true;
      ++i;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

bool StartWordProcessor(core::IniFile& ini, core::Prompts& prompts, core::ProgramLauncher& launcher) {
  // The stored command defaults to "Write" when the ini file has none.
  const std::string stored = ini.ReadText("Printer", "WP", "Write");
  const std::optional<std::string> answer =
      prompts.InputBox("Command Line Invocation", "Word Processor", stored);
  // Cancel or an empty answer returns false without a message.
  if (!answer || answer->empty()) return false;
  const std::optional<std::vector<std::string>> words = SplitCommandLine(*answer);
  if (!words || words->empty() || !launcher.Start(*words)) {
    prompts.Message("Unable to run " + *answer);
    return false;
  }
  // The answer is saved only after a successful launch, and only when it differs from the stored
  // one other than in letter case.
  if (!SameIgnoringCase(*answer, stored)) ini.WriteText("Printer", "WP", *answer);
  return true;
}

}  // namespace teska::session
