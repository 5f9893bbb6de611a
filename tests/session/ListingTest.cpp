// The project listing through the assembled session: the sections, the heading
// line, the pages of a printed job, the typed copy, single-device printing and
// the word processor's start.
#include "session/Listing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/Clock.h"
#include "core/DeviceKinds.h"
#include "core/Errors.h"
#include "core/EventPump.h"
#include "core/IniFile.h"
#include "core/KeystrokeSink.h"
#include "core/ProgramLauncher.h"
#include "core/Workcell.h"
#include "language/SubroutineEditor.h"
#include "language/SubroutineOperations.h"
#include "session/HeadlessServices.h"
#include "session/PdfPrinter.h"
#include "session/Session.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"

using namespace teska;
using session::ListingSection;

namespace {

// Records every typed text and key press in one string so a test can compare a whole typed copy as
// plain text. Tab becomes "<Tab>", Enter becomes "<Enter>" plus a newline, and every other key
// becomes "<CtrlEnter>" plus a newline.
class RecordingKeys : public core::KeystrokeSink {
 public:
  void TypeText(std::string_view text) override { Typed += text; }
  void PressKey(core::Key key) override {
    Typed += key == core::Key::Tab ? "<Tab>" : key == core::Key::Enter ? "<Enter>\n" : "<CtrlEnter>\n";
  }
  std::string Typed;
};

// Stores each argument list it is asked to start and answers with Works, so a test can count the
// starts and make them fail without running any program.
class FakeLauncher : public core::ProgramLauncher {
 public:
  bool Start(const std::vector<std::string>& arguments) override {
    Started.push_back(arguments);
    return Works;
  }
  bool Works = true;
  std::vector<std::vector<std::string>> Started;
};

class ListingTest : public ::testing::Test {
 protected:
  // The session is built from the prompts, clock, printer, keys, events and views members, so all
  // of them must be declared above m_session, which is last. Members are constructed in
  // declaration order, not in the order of this list. The same rule places m_text above m_printer.
  // Every test then begins with a Main subroutine in the cell.
  ListingTest()
      : m_session({m_prompts, m_clock, m_printer, m_keys, m_events, m_views},
                  {m_folder.Path(), hardware::UsbBackend::Absent, {}, nullptr, nullptr, {}}) {
    Cell().EnsureMainSubroutine();
  }
  core::Workcell& Cell() { return m_session.Cell(); }
  // The pending address is the device count plus one, so the first device installed gets address 1
  // and the third gets 3. The returned entry stays -1 if InstallDevice never sets it.
  int Install(std::int16_t kind) {
    Cell().PendingAddress = static_cast<std::int16_t>(Cell().Devices.size() + 1);
    int entry = -1;
    EXPECT_TRUE(Cell().InstallDevice(kind, entry));
    return entry;
  }
  // The "Name" answer has to be scripted before AddSubroutine runs, because AddSubroutine reads
  // the name through m_prompts.
  void AddSubroutine(const std::string& name) {
    m_prompts.ExpectInput("Name", name);
    EXPECT_GE(language::AddSubroutine(Cell(), m_prompts), 0);
  }
  // The printed text's pages.
  std::vector<std::string> Pages() const {
    // Splits the captured text at each form feed. It starts with one empty page so that text
    // before the first '\f' becomes page 0. A trailing form feed leaves an empty last page, which
    // is dropped: "A\fB\f" gives {"A", "B"}, and empty text gives no pages at all.
    std::vector<std::string> pages(1);
    for (const char c : m_text.str()) {
      if (c == '\f') {
        pages.emplace_back();
      } else {
        pages.back() += c;
      }
    }
    if (pages.back().empty()) pages.pop_back();
    return pages;
  }

  teska::testing::TempFolder m_folder;
  teska::testing::ScriptedPrompts m_prompts;
  // 13 × 3600 + 7 × 60 + 42 = 47262 seconds after midnight, which is 13:07:42. The heading shows
  // it as "13:07" because the seconds are dropped.
  core::FakeClock m_clock{13 * 3600.0 + 7 * 60 + 42};
  std::ostringstream m_text;
  session::TextPrinter m_printer{m_text};
  RecordingKeys m_keys;
  core::NoOtherEvents m_events;
  session::NoViews m_views;
  session::Session m_session;
};

// The heading is the fixed words, the file path, three spaces and the time as "HH:MM DD/MM/YY", as
// the parsed case below confirms.
const std::string kHeading = "Listing of TESKA file C:/cells/Line.tsk   13:07 05/03/26";

}  // namespace

TEST_F(ListingTest, SectionsComeInDialogOrderAndTheHeadingHasItsForm) {
  Install(core::kind::kQuarnMill);
  Install(core::kind::kCorvin);
  Install(core::kind::kOsprane);
  AddSubroutine("Feed");
  std::vector<std::string> captions;
  // Every section returned by ListingSections comes already ticked and already bound to a window.
  for (const ListingSection& s : session::ListingSections(Cell())) {
    captions.push_back(s.Caption);
    EXPECT_TRUE(s.Ticked);
    EXPECT_NE(s.Window, nullptr) << s.Caption;
  }
  // Robots before CNC machines, each in device-list order.
  EXPECT_EQ(captions, (std::vector<std::string>{"Cell Definition", "CORVIN", "OSPRANE", "QUARN MILL",
                                                "Teska - Main", "Teska - Feed"}));

  // ListingTimeNow reads the fake clock, so the heading carries 13:07.
  EXPECT_EQ(session::ListingHeading("C:/cells/Line.tsk", session::ListingTimeNow(m_clock)), kHeading);
  const auto parsed = session::ParseListingTime("09:05 31/12/99");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(session::ListingHeading("x", *parsed), "Listing of TESKA file x   09:05 31/12/99");
  // The rejected cases show the rules: every field has two digits, hours stop at 23, minutes at
  // 59, days at 31 and months at 12, the year has two digits, and letters or empty text fail.
  for (const char* bad : {"", "9:05 31/12/99", "24:00 01/01/26", "12:60 01/01/26", "12:00 32/01/26",
                          "12:00 01/13/26", "12:00 01/01/2026", "ab:cd ef/gh/ij"})
    EXPECT_FALSE(session::ParseListingTime(bad)) << bad;
}

TEST_F(ListingTest, EveryTickedSectionStartsANewPageUnderTheHeading) {
  // With an indent of 3 each printed line starts in column 3, which puts two spaces in front of
  // it, as the expected pages show.
  Cell().PrinterIndent = 3;
  // Only the cell definition: its heading, then a page with the heading alone.
  auto sections = session::ListingSections(Cell());
  for (ListingSection& s : sections) s.Ticked = s.Caption == "Cell Definition";
  session::PrintListing(m_printer, 3, kHeading, sections);
  std::vector<std::string> pages = Pages();
  // PrintListing starts with the heading and, after each ticked section, breaks to a new page
  // under the heading again. The page count is therefore one more than the number of ticked
  // sections: one ticked gives 2 pages, none gives 1.
  ASSERT_EQ(pages.size(), 2U);
  EXPECT_EQ(pages[0], "  " + kHeading + "\n\n  Cell Definition\n");
  EXPECT_EQ(pages[1], "  " + kHeading + "\n\n");

  // Nothing ticked: one page with the heading line.
  m_text.str("");
  for (ListingSection& s : sections) s.Ticked = false;
  session::PrintListing(m_printer, 3, kHeading, sections);
  pages = Pages();
  ASSERT_EQ(pages.size(), 1U);
  EXPECT_EQ(pages[0], "  " + kHeading + "\n\n");

  // The subroutine lists itself under its own page's heading.
  m_text.str("");
  // No devices are installed in this test, so the fresh list holds only "Cell Definition" and
  // "Teska - Main". Unticking section 0 leaves Main alone.
  sections = session::ListingSections(Cell());
  sections[0].Ticked = false;
  session::PrintListing(m_printer, 3, kHeading, sections);
  pages = Pages();
  ASSERT_EQ(pages.size(), 2U);
  // rfind with start position 0 is a starts-with check. Main's page opens with the heading, then
  // blank lines, then the subroutine's name.
  EXPECT_EQ(pages[0].rfind("  " + kHeading + "\n\n\n\n\n\n  Main\n", 0), 0U) << pages[0];
}

TEST_F(ListingTest, TypedCopyGoesToEachTickedWindowInOrder) {
  Install(core::kind::kCorvin);
  auto sections = session::ListingSections(Cell());
  // With one robot installed the sections are the cell definition, CORVIN and Main, so index 1 is
  // the robot.
  ASSERT_EQ(sections.size(), 3U);
  sections[1].Ticked = false;  // the robot
  // The keys reach m_keys because the session was built with that sink.
  session::TypeListing(sections);
  // The cell definition's page break, then Main's listing with its own.
  EXPECT_EQ(m_keys.Typed.rfind("<CtrlEnter>\nMain<Enter>\n", 0), 0U) << m_keys.Typed;
  EXPECT_EQ(m_keys.Typed.find("CORVIN"), std::string::npos);
  // "<CtrlEnter>" is 11 characters plus the newline, 12 in all, so the typed copy ends with a page
  // break.
  EXPECT_EQ(m_keys.Typed.substr(m_keys.Typed.size() - 12), "<CtrlEnter>\n");
}

TEST_F(ListingTest, SingleDevicePrintsTheProgramWithoutHeading) {
  Install(core::kind::kCorvin);
  session::PrintSingleDevice(Cell(), m_printer);
  const std::string text = m_text.str();
  // No heading line is printed here, yet the device's name and text from its program listing still
  // appear.
  EXPECT_EQ(text.find("Listing of TESKA"), std::string::npos);
  EXPECT_NE(text.find("CORVIN"), std::string::npos) << text;
  EXPECT_NE(text.find("Waist"), std::string::npos) << text;
}

TEST(CommandLineWords, SplitAsAPosixShellDoes) {
  using Words = std::vector<std::string>;
  // Words split like a POSIX shell but with no expansion. Single quotes keep everything literal.
  // Inside double quotes a backslash escapes only a quote or another backslash, so "\n" and "$"
  // stay as written. A backslash outside quotes escapes the next character, and quoted pieces that
  // touch join into one word. Shell operators are plain words, '' gives an empty word, and an
  // empty line gives no words.
  const std::pair<const char*, Words> cases[] = {
      {"Write", {"Write"}},
      {"  soffice   --writer  ", {"soffice", "--writer"}},
      {"libreoffice --writer \"/home/me/My Lists/new.odt\"",
       {"libreoffice", "--writer", "/home/me/My Lists/new.odt"}},
      {"gedit 'a \"b\" c' d\\ e", {"gedit", "a \"b\" c", "d e"}},
      {"x \"a\\\"b\\\\c\\n$\"", {"x", "a\"b\\c\\n$"}},
      {"x ''", {"x", ""}},
      {"a'b'\"c\"d", {"abcd"}},
      {"rm -rf ~; echo $HOME `id` | cat > f",
       {"rm", "-rf", "~;", "echo", "$HOME", "`id`", "|", "cat", ">", "f"}},
      {"", {}},
  };
  for (const auto& [line, words] : cases) {
    const auto split = session::SplitCommandLine(line);
    ASSERT_TRUE(split) << line;
    EXPECT_EQ(*split, words) << line;
  }
  // An unclosed quote, or a backslash at the very end, produces no value at all rather than a
  // partial list of words.
  for (const char* bad : {"a 'b", "a \"b", "a\\"}) EXPECT_FALSE(session::SplitCommandLine(bad)) << bad;
}

TEST_F(ListingTest, WordProcessorStartsFromItsWordsAndIsStoredOnlyWhenNew) {
  core::IniFile& ini = m_session.Ini();
  FakeLauncher launcher;
  // The default proposed; starting it stores nothing.
  m_prompts.ExpectInput("Command Line Invocation", "write");
  EXPECT_TRUE(session::StartWordProcessor(ini, m_prompts, launcher));
  EXPECT_FALSE(ini.Find("Printer", "WP"));
  ASSERT_EQ(launcher.Started.size(), 1U);
  // Even a single-word answer is passed to the launcher as a list of words.
  EXPECT_EQ(launcher.Started[0], std::vector<std::string>{"write"});

  // A new command is stored once it has started, as typed.
  m_prompts.ExpectInput("Command Line Invocation", "soffice --writer 'my file.odt'");
  EXPECT_TRUE(session::StartWordProcessor(ini, m_prompts, launcher));
  EXPECT_EQ(launcher.Started[1], (std::vector<std::string>{"soffice", "--writer", "my file.odt"}));
  // The stored text is the answer exactly as typed, quotes included, not the split words.
  EXPECT_EQ(ini.ReadText("Printer", "WP", ""), "soffice --writer 'my file.odt'");

  // A command that fails to start, again and again: the message, nothing stored.
  launcher.Works = false;
  for (int i = 0; i < 2; ++i) {
    m_prompts.ExpectInput("Command Line Invocation", "nosuchprogram");
    m_prompts.Expect("Unable to run nosuchprogram");
    EXPECT_FALSE(session::StartWordProcessor(ini, m_prompts, launcher));
  }
  EXPECT_EQ(ini.ReadText("Printer", "WP", ""), "soffice --writer 'my file.odt'");
  // An unclosed quote is never started.
  launcher.Works = true;
  m_prompts.ExpectInput("Command Line Invocation", "soffice 'x");
  m_prompts.Expect("Unable to run soffice 'x");
  EXPECT_FALSE(session::StartWordProcessor(ini, m_prompts, launcher));
  // Four starts were made: "write", "soffice", and "nosuchprogram" twice. The unclosed-quote
  // answer fails while splitting, shows the same message as a failed start, and never reaches the
  // launcher.
  EXPECT_EQ(launcher.Started.size(), 4U);
  // Cancel and an empty answer: no message.
  m_prompts.ExpectInput("Command Line Invocation", std::nullopt);
  EXPECT_FALSE(session::StartWordProcessor(ini, m_prompts, launcher));
  m_prompts.ExpectInput("Command Line Invocation", "");
  EXPECT_FALSE(session::StartWordProcessor(ini, m_prompts, launcher));
  EXPECT_TRUE(m_prompts.Done());
}

// The command line's PDF: faces by bold and italic, text escaped in the
// fonts' code page, underline drawn, pages breaking by themselves, no file
// for an empty job and an error for a file that cannot be written.
TEST(PdfPrinterTest, WritesFacesEscapesAndPages) {
  teska::testing::TempFolder folder;
  const auto path = folder.File("out.pdf");
  session::PdfPrinter printer(path);
  // Ending a job that printed nothing writes no file.
  printer.EndJob();
  EXPECT_FALSE(std::filesystem::exists(path));

  core::FontSettings italic{"Arial", 0, -1, 12.0F};
  printer.SetFont(italic);
  // The UTF-8 "ä" (bytes C3 A4) must come out as the single-byte octal escape \344. The
  // parentheses and the backslash must be escaped with a backslash, as PDF string syntax requires.
  printer.Print(1, "Fr\xC3\xA4se (a\\b)");
  printer.EndLine();
  printer.SetBold(true);
  printer.SetUnderline(true);
  printer.Print(5, "Cell Definition");
  printer.EndLine();
  for (int i = 0; i < 60; ++i) printer.EndLine();  // past the foot of the page
  printer.EndJob();
  // The 60 extra lines push the text past the first page, so the job has two pages.
  EXPECT_EQ(printer.PagesPrinted(), 2);
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string pdf = bytes.str();
  EXPECT_EQ(pdf.rfind("%PDF-1.4", 0), 0U);
  // Column 1 starts at x 36.00 and column 5 at 64.80, which is 7.2 points per column between them.
  EXPECT_NE(pdf.find("/F3 12.00 Tf 36.00"), std::string::npos) << "italic, not bold";
  EXPECT_NE(pdf.find("(Fr\\344se \\(a\\\\b\\)) Tj"), std::string::npos);
  // Turning bold on keeps the italic font, so the text switches to the bold italic face F4.
  EXPECT_NE(pdf.find("/F4 12.00 Tf 64.80"), std::string::npos) << "bold italic at column 5";
  // "l S" is the PDF line-to followed by a stroke, so the underline is drawn as a line.
  EXPECT_NE(pdf.find(" l S\n"), std::string::npos) << "underline";
  EXPECT_NE(pdf.find("/Count 2"), std::string::npos);
  EXPECT_EQ(pdf.substr(pdf.size() - 6), "%%EOF\n");

  session::PdfPrinter nowhere(folder.File("no/such/folder/out.pdf"));
  nowhere.Print(1, "x");
  // Print into a folder that does not exist still succeeds. The file is written only at EndJob, so
  // the IoError comes from EndJob.
  EXPECT_THROW(nowhere.EndJob(), core::IoError);
}
