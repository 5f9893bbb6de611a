/*
 * Checks how start-up and shut-down settings pass between a Workcell and teska.ini in a temporary
 * program folder. LoadStartupSettings reads the file with a StartupEnvironment describing the
 * screen, fills the Workcell, and may write back or copy demonstration files, reporting failures
 * through the prompts. WriteShutdownSettings writes changed values back, comparing colours with
 * those kept at start-up. Free functions for colours, layouts, command lines, font sizes and
 * machine tables are checked directly, without the fixture.
 */
#include "core/Settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>

#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"

using namespace teska::core;
using teska::testing::ScriptedPrompts;
namespace fs = std::filesystem;

namespace {

// A fresh program folder under the system's temporary folder, removed afterwards.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every fixture test reads and writes this one file, so the IniFile must point at it before
    // any Load.
    m_ini.SetPath(m_folder / "teska.ini");
    m_env.ProgramFolder = m_folder;
    // "arial" is spelt as the screen spells it, and the default face keeps that spelling; the list
    // without it picks DejaVu Sans instead.
    m_env.ScreenFonts = {"DejaVu Sans", "arial", "Liberation Mono"};
  }

  static void WriteFile(const fs::path& path, const std::string& text) {
    // Binary mode keeps line endings untouched, which the exact comparisons of IniText rely on.
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void WriteIni(const std::string& text) { WriteFile(m_ini.Path(), text); }
  std::string IniText() const { return ReadFile(m_ini.Path()); }

  void Load(Workcell& cell) { LoadStartupSettings(cell, m_ini, m_env, m_prompts); }

  teska::testing::TempFolder m_temp{"teska-settings"};
  // Initialised from m_temp, so it relies on m_temp being declared first and thus built first.
  fs::path m_folder = m_temp.Path();
  IniFile m_ini;
  StartupEnvironment m_env;
  // Records the messages shown; Expect queues the text a test requires and Done reports whether
  // all of them came.
  ScriptedPrompts m_prompts;
};

}  // namespace

// --- Reading -----------------------------------------------------------------

TEST_F(SettingsTest, MissingFileGivesEveryDefault) {
  Workcell cell;
  Load(cell);
  EXPECT_EQ(cell.IniPath, (m_folder / "teska.ini").string());
  EXPECT_TRUE(cell.StartingUp);
  EXPECT_EQ(cell.OperatingLevel, 2);
  EXPECT_EQ(cell.Colours, DefaultColours());
  EXPECT_EQ(cell.Colours[23], 0x804000);
  EXPECT_EQ(cell.Colours[1], 0);
  // Options hold -1 for true and 0 for false; slots 0–4, 9 and 10 default to true, slot 5 to
  // false.
  for (int i : {0, 1, 2, 3, 4, 9, 10}) EXPECT_EQ(cell.Options[static_cast<std::size_t>(i)], -1) << i;
  EXPECT_EQ(cell.Options[5], 0);
  EXPECT_EQ(cell.Metric, 1);
  EXPECT_EQ(cell.PrinterIndent, 5);
  EXPECT_EQ(cell.Font.Face, "arial");  // the screen's own spelling
  EXPECT_EQ(cell.Font.Bold, -1);
  EXPECT_EQ(cell.Font.Italic, 0);
  EXPECT_EQ(cell.Font.Size, 10.0F);
  EXPECT_EQ(cell.Palette[2], 0x0000FFU);  // red, blue-green-red order
  EXPECT_EQ(cell.Palette[8], 0xFFFFFFU);
  // The indent read is written back; nothing else is written at start-up.
  EXPECT_EQ(IniText(), "[Printer]\nIndent=5\n");
  // No message is shown, although neither the file nor a demonstration folder exists.
  EXPECT_TRUE(m_prompts.Shown().empty());
}

TEST_F(SettingsTest, ValuesOfTheFileAreTaken) {
  // Key names and truth words are mixed in case (SIZE, false, TRUE), and colour 1 has only three
  // hex digits, read as 0x000ABC.
  WriteIni(
      "[PulseBoard]\nLevel=1\n"
      "[COLOURS]\n1=abc\n21=00ff00\n"
      "[Printer]\nIndent=8\n"
      "[Options]\nOpt0=0\nOpt3=1\nOpt10=0\nMetric=0\n"
      "[Fonts]\nFace=Courier\nBold=false\nItalic=TRUE\nSIZE=12\n");
  Workcell cell;
  Load(cell);
  EXPECT_EQ(cell.OperatingLevel, 1);
  EXPECT_EQ(cell.Colours[1], 0x000ABC);
  EXPECT_EQ(cell.Colours[21], 0x00FF00);
  // ColoursAtStart keeps what was loaded, including defaults for slots the file leaves out, so
  // shut-down can tell what changed.
  EXPECT_EQ(cell.ColoursAtStart[21], 0x00FF00);
  EXPECT_EQ(cell.ColoursAtStart[22], 0xFFFFFF);
  EXPECT_EQ(cell.PrinterIndent, 8);
  EXPECT_EQ(cell.Options[0], 0);
  EXPECT_EQ(cell.Options[3], -1);  // any non-zero number is true
  EXPECT_EQ(cell.Options[10], 0);
  EXPECT_EQ(cell.Options[9], -1);
  EXPECT_EQ(cell.Metric, 0);
  EXPECT_EQ(cell.Font.Face, "Courier");
  EXPECT_EQ(cell.Font.Bold, 0);
  EXPECT_EQ(cell.Font.Italic, -1);
  EXPECT_EQ(cell.Font.Size, 12.0F);
}

TEST_F(SettingsTest, FontDefaultsFollowTheScreen) {
  m_env.ScreenFonts = {"DejaVu Sans", "Liberation Mono"};
  // The default size switches at 12000 twips: 11999 gives 9 points, 12000 gives 10.
  m_env.MainInnerWidthTwips = 11999;
  Workcell cell;
  Load(cell);
  EXPECT_EQ(cell.Font.Face, "DejaVu Sans");
  EXPECT_EQ(cell.Font.Size, 9.0F);

  m_env.MainInnerWidthTwips = 12000;
  Load(cell);
  EXPECT_EQ(cell.Font.Size, 10.0F);
}

TEST(SettingsLevel, ClampsToTheTwoLevels) {
  const std::pair<std::int32_t, std::int16_t> cases[] = {{0, 1}, {-3, 1}, {1, 1}, {2, 2}, {3, 2}, {7, 2}};
  for (const auto& [raw, level] : cases) EXPECT_EQ(ClampLevel(raw), level) << raw;
}

TEST_F(SettingsTest, LevelInTheFileIsClamped) {
  // A word such as "x" reads as 0 and so clamps to level 1, like any value below 1.
  for (const auto& [text, level] : {std::pair{"-3", 1}, {"0", 1}, {"7", 2}, {"x", 1}}) {
    WriteIni(std::string("[PulseBoard]\nLevel=") + text + "\n");
    Workcell cell;
    Load(cell);
    EXPECT_EQ(cell.OperatingLevel, level) << text;
  }
}

TEST_F(SettingsTest, IniTextIsCutAndNumbersReadAsVal) {
  WriteIni("[S]\nLong=" + std::string(150, 'x') + "\nNum=12.5abc\nWord=abc\n");
  // Text is cut to 100 characters; numbers take their leading numeric part, so "12.5abc" is 12.5
  // and "abc" is 0, while only a missing key gives the default.
  EXPECT_EQ(ReadIniText(m_ini, "S", "Long", "").size(), 100u);
  EXPECT_EQ(ReadIniText(m_ini, "s", "missing", "def"), "def");
  EXPECT_EQ(ReadIniNumber(m_ini, "S", "Num", 3), 12.5);
  EXPECT_EQ(ReadIniNumber(m_ini, "S", "Word", 3), 0.0);
  EXPECT_EQ(ReadIniNumber(m_ini, "S", "Missing", 3), 3.0);
}

// --- Colours -------------------------------------------------------------------

TEST(SettingsColours, ParsesSixDigitsBlueFirst) {
  const std::pair<const char*, std::int32_t> cases[] = {
      {"804000", 0x804000},   {"ff", 0x0000FF}, {"  ff00 ", 0x00FF00}, {"abcdef", 0xABCDEF},
      {"12804000", 0x804000}, {"", 0},          {"GG0000", 0},         {"1G00FF", 0x0100FF},
  };
  // Blanks are trimmed and longer text keeps its last six digits (12804000 gives 0x804000); empty
  // or unreadable text gives 0 instead of failing.
  for (const auto& [text, value] : cases) EXPECT_EQ(ParseColour(text), value) << '"' << text << '"';
}

TEST(SettingsColours, FormatsSixUpperCaseDigits) {
  EXPECT_EQ(FormatColour(0xFF), "0000FF");
  EXPECT_EQ(FormatColour(0x804000), "804000");
  EXPECT_EQ(FormatColour(0), "000000");
  // Formatting and parsing round-trip, since both use the same six-digit order.
  EXPECT_EQ(ParseColour(FormatColour(0xABCDEF)), 0xABCDEF);
}

TEST(SettingsColours, DialogElementsAndDefaults) {
  const auto elements = ColourElements();
  ASSERT_EQ(elements.size(), 14u);
  EXPECT_EQ(elements.front().Slot, 0);
  EXPECT_STREQ(elements.front().Name, "Scroll-bar");
  // An element's index in the dialog list is not its colour slot: element 6 is slot 21.
  EXPECT_EQ(elements[6].Slot, 21);
  EXPECT_STREQ(elements[6].Name, "Program Background");
  EXPECT_STREQ(elements.back().Name, "Edit Text");
  const auto colours = DefaultColours();
  EXPECT_EQ(colours[0], 0x0000FF);
  EXPECT_EQ(colours[21], 0xFF0000);
  EXPECT_EQ(colours[25], 0xFFFF00);
  EXPECT_EQ(colours[26], 0);
}

TEST_F(SettingsTest, ShutdownWritesColourSlotsByTheirRule) {
  WriteIni("[COLOURS]\n22=00FF00\n");
  Workcell cell;
  Load(cell);
  cell.Colours[22] = 0x123456;  // changed and changed back: not written
  cell.Colours[22] = 0x00FF00;
  cell.Colours[24] = 0x000001;  // changed: written
  // The file is emptied first, so Find sees only what shut-down writes.
  WriteIni("");
  WriteShutdownSettings(cell, m_ini);

  // Slot 22 ends equal to its start value, and the comparison is with that value, not with its
  // history; slot 21 was never touched.
  EXPECT_EQ(m_ini.Find("COLOURS", "22"), std::nullopt);
  EXPECT_EQ(m_ini.Find("COLOURS", "21"), std::nullopt);
  EXPECT_EQ(m_ini.Find("COLOURS", "24"), "000001");
  // System-element slots are written whenever they are not 0, changed or not.
  EXPECT_EQ(m_ini.Find("COLOURS", "0"), "0000FF");
  EXPECT_EQ(m_ini.Find("COLOURS", "2"), "804000");
  EXPECT_EQ(m_ini.Find("COLOURS", "1"), std::nullopt);
  EXPECT_EQ(m_ini.Find("COLOURS", "19"), std::nullopt);  // its default is black
}

// --- Shut-down -----------------------------------------------------------------

TEST_F(SettingsTest, FontSizeIsWrittenWithItsFractionAndReadWhole) {
  Workcell cell;
  Load(cell);
  cell.Font.Face = "DejaVu Sans";
  cell.Font.Bold = 0;
  cell.Font.Italic = -1;
  cell.Font.Size = 9.75F;
  WriteShutdownSettings(cell, m_ini);
  EXPECT_EQ(m_ini.Find("Fonts", "SIZE"), "9.75");
  // Truth values are written as the words False and True, not as -1 and 0.
  EXPECT_EQ(m_ini.Find("Fonts", "Bold"), "False");
  EXPECT_EQ(m_ini.Find("Fonts", "Italic"), "True");

  Workcell next;
  Load(next);
  // The written 9.75 comes back as 9, the fraction dropped on reading.
  EXPECT_EQ(next.Font.Size, 9.0F);
  EXPECT_EQ(next.Font.Face, "DejaVu Sans");
  EXPECT_EQ(next.Font.Bold, 0);
  EXPECT_EQ(next.Font.Italic, -1);

  next.Font.Size = 10.0F;
  WriteShutdownSettings(next, m_ini);
  // A whole size is written without a fraction.
  EXPECT_EQ(m_ini.Find("Fonts", "SIZE"), "10");
}

TEST_F(SettingsTest, OptionsAreWrittenAsDecimalTruthValues) {
  Workcell cell;
  Load(cell);
  cell.Options[1] = 0;
  cell.Options[option::kAutosizeFonts] = 0;
  WriteShutdownSettings(cell, m_ini);
  EXPECT_EQ(m_ini.Find("Options", "Opt0"), "-1");
  EXPECT_EQ(m_ini.Find("Options", "Opt1"), "0");
  // Opt9 turning to 0 shows kAutosizeFonts is slot 9; slot 5 is never written.
  EXPECT_EQ(m_ini.Find("Options", "Opt9"), "0");
  EXPECT_EQ(m_ini.Find("Options", "Opt10"), "-1");
  EXPECT_EQ(m_ini.Find("Options", "Opt5"), std::nullopt);
  EXPECT_EQ(m_ini.Find("Options", "Metric"), std::nullopt);  // read only
}

// --- Demonstration files ---------------------------------------------------------

TEST_F(SettingsTest, DemoFolderIsCopiedOverTheProgramFolder) {
  const fs::path demo = m_folder / "demo";
  fs::create_directories(demo / "sub");
  WriteFile(demo / "cell.tsk", "new");
  WriteFile(demo / "MILL.NCM", "mill");
  WriteFile(m_folder / "cell.tsk", "old");
  // The folder is named by DemoDir under [System].
  WriteIni("[System]\nDemoDir=" + demo.string() + "\n");
  CopyDemoFiles(m_ini, m_folder, m_prompts);
  // A file already in the program folder is overwritten by the demonstration copy.
  EXPECT_EQ(ReadFile(m_folder / "cell.tsk"), "new");
  EXPECT_EQ(ReadFile(m_folder / "MILL.NCM"), "mill");
  EXPECT_FALSE(fs::exists(m_folder / "sub"));  // files only
}

TEST_F(SettingsTest, DemoFolderNamingTheProgramFolderCopiesNothing) {
  std::string upper = m_folder.string();
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  // The program folder spelt in upper case or with a trailing slash counts as the same folder, and
  // an empty name names no folder, so none of these four copies anything.
  for (const std::string& name : {m_folder.string(), upper, upper + "/", std::string()}) {
    WriteIni("[System]\nDemoDir=" + name + "\n");
    CopyDemoFiles(m_ini, m_folder, m_prompts);  // a copy onto itself or a missing folder would prompt
  }
  EXPECT_TRUE(m_prompts.Shown().empty());
}

TEST_F(SettingsTest, DemoCopyFailureNamesTheFolderOrFile) {
  const fs::path missing = m_folder / "nowhere";
  WriteIni("[System]\nDemoDir=" + missing.string() + "\n");
  m_prompts.Expect("Failed to copy demo files from " + missing.string());
  CopyDemoFiles(m_ini, m_folder, m_prompts);

  // A folder in the way of the copy makes it fail.
  const fs::path demo = m_folder / "demo";
  fs::create_directories(demo);
  WriteFile(demo / "blocked.tsk", "x");
  // A folder named like a demonstration file sits where that file would go, so its copy fails.
  fs::create_directories(m_folder / "blocked.tsk");
  WriteIni("[System]\nDemoDir=" + demo.string() + "\n");
  // This time the message names the file that failed, not the folder.
  m_prompts.Expect("Failed to copy demo files from " + (demo / "blocked.tsk").string());
  CopyDemoFiles(m_ini, m_folder, m_prompts);
  EXPECT_TRUE(m_prompts.Done());
}

TEST_F(SettingsTest, DefaultDemoFolderIsCopiedAtStartUp) {
  // With no DemoDir key, start-up copies from the folder DemoDir inside the program folder.
  fs::create_directories(m_folder / "DemoDir");
  WriteFile(m_folder / "DemoDir" / "demo.tsk", "demo");
  Workcell cell;
  Load(cell);
  EXPECT_EQ(ReadFile(m_folder / "demo.tsk"), "demo");
}

// --- Spindle and feed tables -------------------------------------------------------

TEST(SettingsTables, SpindleAndFeedNumbers) {
  Workcell cell;
  FillSpindleAndFeedTables(cell);
  // Both spindle tables hold the same ten values from 0 to 255; the feed tables share their values
  // except the mill's first, which is 0.
  const std::array<std::int32_t, 10> spindle{0, 23, 47, 70, 93, 117, 140, 163, 187, 255};
  EXPECT_EQ(cell.MillSpindle, spindle);
  EXPECT_EQ(cell.LatheSpindle, spindle);
  const std::array<std::int32_t, 10> lathe{59551, 62551, 63551, 64051, 64351,
                                           64551, 64694, 64801, 64884, 64951};
  EXPECT_EQ(cell.LatheFeed, lathe);
  auto mill = lathe;
  mill[0] = 0;
  EXPECT_EQ(cell.MillFeed, mill);
}

// --- Command line --------------------------------------------------------------------

TEST(SettingsCommandLine, FollowsThePlatformConventions) {
  struct Case {
    std::vector<std::string> Args;
    std::string File;
    bool Service;
  };
  // The first argument that is not a switch is the file, and names with blanks stay whole; /b or
  // -b in any case and in any position turns on the service menus. A short slash word like /x or
  // /bx is neither a file nor that switch, while a longer path starting with a slash is a file.
  const Case cases[] = {
      {{}, "", false},
      {{"file name with blank.tsk"}, "file name with blank.tsk", false},
      {{"/b"}, "", true},
      {{"/B"}, "", true},
      {{"proj.tsk", "/b"}, "proj.tsk", true},
      {{"-b", "Cell.TSK"}, "Cell.TSK", true},
      {{"/x", "a.tsk", "b.tsk"}, "a.tsk", false},
      {{"/bx"}, "", false},
      {{"/home/user/Cell.tsk", "/b"}, "/home/user/Cell.tsk", true},
      {{"/b", "/tmp/x y.tsk"}, "/tmp/x y.tsk", true},
  };
  for (const auto& c : cases) {
    const CommandLine line = ParseCommandLine(c.Args);
    EXPECT_EQ(line.FileToOpen, c.File) << ::testing::PrintToString(c.Args);
    EXPECT_EQ(line.ServiceMenus, c.Service) << ::testing::PrintToString(c.Args);
  }
}

// --- Window placement ------------------------------------------------------------------

TEST_F(SettingsTest, MissingWindowKeyGetsItsDefaultWrittenAndTheFileKept) {
  const std::string before = "; kept comment\n[WINDOWS]\nTrace=2,50,3,40,\n\n[Printer]\nWP=Write\n";
  WriteIni(before);
  // TeskaCue has no stored line, so its default is returned and written into the existing
  // [WINDOWS] section after its last entry, leaving the comment, the blank line and [Printer] in
  // place.
  const auto layout = ReadWindowLayout(m_ini, "TeskaCue");
  ASSERT_TRUE(layout);
  // The four numbers are stored as Left, Width, Top, Height.
  EXPECT_EQ(layout->Left, 70);
  EXPECT_EQ(layout->Width, 29);
  EXPECT_EQ(layout->Top, 44);
  EXPECT_EQ(layout->Height, 41);
  EXPECT_EQ(IniText(),
            "; kept comment\n[WINDOWS]\nTrace=2,50,3,40,\nTeskaCue=70,29,44,41,\n\n[Printer]\nWP=Write\n");

  // The lower-case name finds the stored Trace line, whose Width is 50.
  const auto stored = ReadWindowLayout(m_ini, "trace");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->Width, 50);

  const std::string after = IniText();
  // A window without a default gets nothing, and the file is not touched.
  EXPECT_EQ(ReadWindowLayout(m_ini, "NoSuchWindow"), std::nullopt);
  EXPECT_EQ(IniText(), after);
}

TEST_F(SettingsTest, UnreadableStoredLayoutFallsBackToTheDefault) {
  WriteIni("[WINDOWS]\nXYZ=5,6\n");
  const auto layout = ReadWindowLayout(m_ini, "XYZ");
  ASSERT_TRUE(layout);
  // "5,6" cannot be read, so the default layout is used, yet the stored text is left as it was.
  EXPECT_EQ(layout->Top, 86);
  EXPECT_EQ(m_ini.Find("WINDOWS", "XYZ"), "5,6");
}

TEST(SettingsLayout, ParsesFourNumbers) {
  EXPECT_EQ(DefaultLayout("MillCue1"), "70,29,1,98,");
  EXPECT_EQ(DefaultLayout("millcue2"), "70,29,1,41,");
  EXPECT_EQ(DefaultLayout("Unknown"), "");
  // Four numbers are needed, with or without the last comma; three, or a value as large as 99999,
  // are refused.
  const auto a = ParseLayout("1,68,51,48");  // last comma missing
  ASSERT_TRUE(a);
  EXPECT_EQ(a->Height, 48);
  EXPECT_EQ(ParseLayout("1,68,51,"), std::nullopt);
  EXPECT_EQ(ParseLayout("1,68,99999,48,"), std::nullopt);
  EXPECT_EQ(ParseLayout(""), std::nullopt);
}

TEST(SettingsLayout, PlacesInPerCentOfTheInnerArea) {
  const PixelRect r = PlaceRect({1, 68, 51, 48}, 1000, 800);
  // Each number is a percentage of the inner area: 1 % of 1000 is 10, 68 % is 680, 51 % of 800 is
  // 408, 48 % is 384.
  EXPECT_EQ(r.X, 10);
  EXPECT_EQ(r.Width, 680);
  EXPECT_EQ(r.Y, 408);
  EXPECT_EQ(r.Height, 384);

  // Too wide a layout stays inside the area.
  const PixelRect wide = PlaceRect({70, 68, 150, 48}, 1000, 800);
  EXPECT_EQ(wide.X, 700);
  // Left 700 leaves 300 of the 1000 pixels, so the width is cut to 300; the top, held at 800 and
  // pulled back to 720, shows the least height is 80.
  EXPECT_EQ(wide.Width, 300);
  EXPECT_EQ(wide.Y, 720);  // top clamped to 100 %, then pulled back by the least height
  EXPECT_EQ(wide.Height, kMinPlacedHeight);

  // A tiny main window: least size, from the corner.
  const PixelRect tiny = PlaceRect({70, 29, 86, 13}, 50, 40);
  // The 50 by 40 area is smaller than the least size, so the window starts at its corner with the
  // least width and height.
  EXPECT_EQ(tiny.X, 0);
  EXPECT_EQ(tiny.Y, 0);
  EXPECT_EQ(tiny.Width, kMinPlacedWidth);
  EXPECT_EQ(tiny.Height, kMinPlacedHeight);
}

TEST(SettingsLayout, CentresOnTheMainWindow) {
  const PixelRect r = CentreRect(100, 50, 800, 600, 300, 200);
  // The window is centred inside the main window: 100 + (800 − 300) / 2 is 350, and 50 + (600 −
  // 200) / 2 is 250.
  EXPECT_EQ(r.X, 350);
  EXPECT_EQ(r.Y, 250);
  EXPECT_EQ(r.Width, 300);
  EXPECT_EQ(r.Height, 200);
}

// --- Font sizes ----------------------------------------------------------------------------

TEST(SettingsFonts, AvailableSizesStepDownByATenth) {
  std::vector<float> asked;
  // The callback stands for the font system, returning the size it gives for each size asked;
  // floor gives 2, 1 or 0.
  const auto sizes = AvailableFontSizes(2.0F, [&](float requested) {
    asked.push_back(requested);
    return std::floor(requested);
  });
  // Repeated results in a row count once, so the 20 asked sizes give three.
  EXPECT_EQ(sizes, (std::vector<float>{2.0F, 1.0F, 0.0F}));
  ASSERT_EQ(asked.size(), 20u);  // 2.0 down to 0.1; 0 is no size
  EXPECT_EQ(asked[10], 1.0F);    // no drift over the steps
  EXPECT_FLOAT_EQ(asked.back(), 0.1F);

  // A fractional size keeps its fraction in every step; a size obtained again
  // after another one counts again.
  std::vector<float> fractional;
  const auto again = AvailableFontSizes(0.35F, [&](float requested) {
    fractional.push_back(requested);
    // 0.35 asks 0.35, 0.25, 0.15 and 0.05, which get 8, 8, 9 and 8; only the repeated 8 in a row
    // is dropped.
    return requested > 0.2F ? 8.0F : (requested > 0.1F ? 9.0F : 8.0F);
  });
  EXPECT_EQ(again, (std::vector<float>{8.0F, 9.0F, 8.0F}));
  ASSERT_EQ(fractional.size(), 4u);
  EXPECT_FLOAT_EQ(fractional.back(), 0.05F);
}
