/*
 * Tests reading and writing project and device files through a fixture that builds a cell in a
 * temporary folder, with its own ini file, scripted prompts and address chooser. Most tests build
 * a small project with BuildProject and write it with WriteProjectBytes or SaveProject. They then
 * read it into a second fixture, so nothing carries over in memory, and compare fields or whole
 * byte runs. The damage cases are cut files, a wrong tag or version, zero bodies, folders, pipes
 * and devices. Each checks that the read fails with a message of a known title and text, and that
 * the project already open keeps its devices and file name. Scripted prompts must be primed with
 * Expect or ExpectInput before each call that asks, in the order the calls ask.
 */
#include "cell/ProjectFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cell/CellDefinitionEditor.h"
#include "cnc/CncProgramEditor.h"
#include "cnc/CncSection.h"
#include "core/IniFile.h"
#include "language/SubroutineEditor.h"
#include "robots/RobotProgramEditor.h"
#include "session/DomainWindows.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"

using namespace teska;
using namespace teska::core;
using teska::testing::ScriptedPrompts;
namespace fs = std::filesystem;

namespace {

// Each fixture uses the domain window factory, so the cell's windows can be cast to the editor
// types used below.
WindowFactory Factory() { return session::DomainWindowFactory(); }

// Stands in for the address dialog: it answers 4 to every request and counts the requests, which
// lets the device-file test check that the address is asked only once.
struct CountingChooser : cell::AddressChooser {
  int Asked = 0;
  std::int16_t ChooseAddress(std::int16_t) override {
    ++Asked;
    return 4;
  }
};

// Keeps the last message and counts them, answering every prompt with its default.
struct MessageLog : Prompts {
  std::string Text;
  int Messages = 0;
  // Only the last message text is kept, while Messages counts them all; the truncation test relies
  // on exactly one new message per failed read.
  Answer MessageBox(std::string_view t, std::string_view, MsgButtons, MsgIcon) override {
    Text = t;
    ++Messages;
    return Answer::Ok;
  }
  // No name or input is ever given, so any dialog reached through this log ends as cancelled.
  std::optional<std::string> InputBox(std::string_view, std::string_view, std::string_view) override {
    return {};
  }
  std::optional<std::string> OpenFile(const FileDialogRequest&) override { return {}; }
  std::optional<std::string> SaveFile(const FileDialogRequest&) override { return {}; }
  void ErrorWindow(std::string_view, int) override {}
};

struct Fixture {
  teska::testing::TempFolder folder;  // first: the members below may write to it until they go
  fs::path dir;
  IniFile ini;
  ScriptedPrompts prompts;
  CountingChooser chooser;
  // The cell is built from pointers to prompts and ini, and files from the cell. Members are
  // constructed in declaration order, so this order must stay.
  Workcell cell;
  cell::ProjectFiles files;

  Fixture()
      : dir(folder.Path()),
        ini(dir / "teska.ini"),
        cell({.prompts = &prompts, .ini = &ini}, Factory()),
        files(cell, &chooser) {
    // Every fixture starts from a default cell. Tests of failed reads first add their own device
    // so they can check it survives.
    files.NewDefaultCell(true);
  }
  // PendingAddress must be set before InstallDevice, which takes the address from it. ASSERT_TRUE
  // inside this void helper returns only from Add: the test is marked failed but carries on.
  void Add(std::int16_t k, std::int16_t address) {
    cell.PendingAddress = address;
    int entry = -1;
    ASSERT_TRUE(cell.InstallDevice(k, entry));
  }
  // A reference dynamic_cast throws std::bad_cast if the window is of another type, so a wrong
  // index fails loudly.
  language::SubroutineEditor& Editor(std::size_t i) {
    return dynamic_cast<language::SubroutineEditor&>(*cell.SubroutineWindows[i]);
  }
  // The slot indexes the cell's CNC window list, not the device list: the mill, device 1, is
  // Cnc(0).
  cnc::CncProgramEditor& Cnc(std::size_t slot) {
    return dynamic_cast<cnc::CncProgramEditor&>(*cell.CncWindows[slot]);
  }
  // The slot indexes the robot window list; the Corvin is Robot(0).
  robots::RobotProgramEditor& Robot(std::size_t slot) {
    return dynamic_cast<robots::RobotProgramEditor&>(*cell.RobotWindows[slot]);
  }
};

// A mill program of n blocks, block k a G1 to X = 100 k.
cnc::CncProgram MillProgram(int n) {
  // Copies the first block of a new mill program n times, so each block keeps a new program's
  // defaults except G and X. For n = 3 the X values are 100, 200 and 300, all with G1.
  cnc::CncProgram program = cnc::CncProgram::New(kind::kQuarnMill);
  program.Blocks.assign(static_cast<std::size_t>(n), program.Blocks.front());
  for (int k = 1; k <= n; ++k) {
    program.Blocks[static_cast<std::size_t>(k - 1)].G = 1;
    program.Blocks[static_cast<std::size_t>(k - 1)].X = static_cast<std::int16_t>(100 * k);
  }
  return program;
}

// Truncates and overwrites p in binary mode. An open failure is not checked here.
void WriteBytes(const fs::path& p, const Bytes& data) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// A small project: two devices, a conveyor, Main with a statement and a second subroutine.
void BuildProject(Fixture& f) {
  // The Corvin at address 0 and the Quarn Mill at address 2 become devices 0 and 1. Later tests
  // reach the mill as DeviceWindow(1) or Cnc(0).
  f.Add(kind::kCorvin, 0);
  f.Add(kind::kQuarnMill, 2);
  // Sub-device 0 becomes a conveyor, which SubDeviceName reports as "Conveyor 1" after a round
  // trip.
  f.cell.SubDevices[0] = SubDevice{subkind::kConveyor, {1, 1, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}};
  language::StatementLine wait;
  wait.Label = "10";
  wait.Statement = language::StatementIndex(language::Stmt::Wait);
  wait.Field1 = "5";
  wait.Text = "WAIT 5 SECONDS";
  // Main gets the WAIT line and then an empty row. After loading, Line(1) is checked through its
  // label "10".
  f.Editor(0).SetLines({wait, {}});
  // A second subroutine is named, marked in use with -1 and given a window placement, so its name
  // and placement both have to round-trip.
  f.cell.ResizeSubroutines(2);
  f.cell.Subroutines[1].Name = "Feeder";
  f.cell.Subroutines[1].InUse = -1;
  f.cell.SubroutineWindows[1]->SavedPlacement = {1, 51, 68, 48};
  f.cell.CellDefinitionWindow->SavedPlacement = {1, 1, 68, 48};
}

}  // namespace

// Saves through the dialog path, reads the file into a fresh fixture, checks each built-in detail,
// and ends by comparing the loaded cell's bytes with the saved file.
TEST(ProjectFilesTest, ProjectRoundTripsThroughTheFile) {
  Fixture f;
  BuildProject(f);
  const fs::path path = f.dir / "cell.tsk";
  // The project has no name yet, so SaveProject(false) asks for one and the scripted answer
  // supplies the path.
  f.prompts.ExpectInput("Save Teska Project", path.string());
  ASSERT_TRUE(f.files.SaveProject(false));
  EXPECT_FALSE(f.cell.ProjectModified);
  const Bytes saved = ReadWholeFile(path);
  // The file opens with the tag "TSK", followed by the little-endian word in bytes 3 and 4 that
  // must equal 4895.
  EXPECT_EQ(std::string(saved.begin(), saved.begin() + 3), "TSK");
  EXPECT_EQ(saved[3] | (saved[4] << 8), 4895);

  Fixture g;
  ASSERT_TRUE(g.files.ReadFile(path.string()));
  EXPECT_EQ(g.cell.ProjectFileName, path.string());
  // Reading a project gives operating level 2; a device file gives level 1, as a later test shows.
  EXPECT_EQ(g.cell.OperatingLevel, 2);
  EXPECT_EQ(g.cell.Devices.size(), 2u);
  EXPECT_EQ(g.cell.Devices[1].Name, "QUARN MILL");
  EXPECT_EQ(g.cell.SubDeviceName(0), "Conveyor 1");
  EXPECT_EQ(g.Editor(0).Line(1).Label, "10");
  EXPECT_EQ(g.cell.Subroutines[1].Name, "Feeder");
  EXPECT_EQ(g.cell.SubroutineWindows[1]->SavedPlacement, (std::array<std::int16_t, 4>{1, 51, 68, 48}));
  EXPECT_EQ(g.cell.CellDefinitionWindow->SavedPlacement, (std::array<std::int16_t, 4>{1, 1, 68, 48}));
  EXPECT_TRUE(g.cell.CellDefinitionWindow->Loaded());
  EXPECT_EQ(g.cell.CheckInvariants(), "");
  // Writing the loaded project gives the same bytes.
  EXPECT_EQ(cell::ProjectFiles::WriteProjectBytes(g.cell), saved);
}

// Turning device graphics on must add exactly 16 bytes: two placements of four int16 each, the
// elevation and plan of the single robot.
TEST(ProjectFilesTest, GraphicsPlacementsFollowTheOption) {
  Fixture f;
  BuildProject(f);
  f.cell.Options[option::kShowDeviceGraphics] = 0;
  const std::size_t without = cell::ProjectFiles::WriteProjectBytes(f.cell).size();
  f.cell.Options[option::kShowDeviceGraphics] = -1;
  const Bytes with = cell::ProjectFiles::WriteProjectBytes(f.cell);
  EXPECT_EQ(with.size(), without + 2 * 8);  // elevation and plan of the one robot
  Fixture g;
  g.cell.ProjectFileName = "x";
  cell::ProjectFiles::ReadProjectBytes(g.cell, with, "with.tsk");
  // The extra placements come back keyed by name, here "Plan:0" for robot 0.
  EXPECT_EQ(g.cell.OtherPlacements.count("Plan:0"), 1u);
}

// Only the tag's letters change case and the rest of the bytes stay valid, so the read must
// succeed with both devices.
TEST(ProjectFilesTest, LowerCaseTagIsAccepted) {
  Fixture f;
  BuildProject(f);
  Bytes data = cell::ProjectFiles::WriteProjectBytes(f.cell);
  data[0] = 't';
  data[1] = 's';
  data[2] = 'k';
  WriteBytes(f.dir / "lower.tsk", data);
  Fixture g;
  EXPECT_TRUE(g.files.ReadFile((f.dir / "lower.tsk").string()));
  EXPECT_EQ(g.cell.Devices.size(), 2u);
}

TEST(ProjectFilesTest, BadFilesLeaveTheOpenProjectAsItWas) {
  Fixture f;
  BuildProject(f);
  const Bytes good = cell::ProjectFiles::WriteProjectBytes(f.cell);

  // The project to keep: one Osprane device and a file name, both checked after each failed read.
  Fixture g;
  g.Add(kind::kOsprane, 5);
  g.cell.ProjectFileName = "open.tsk";
  struct Case {
    const char* name;
    Bytes data;
    const char* title;
  };
  Bytes badVersion = good;
  // Byte 3 is the low byte of the word after the tag. Setting it to 1 makes that word differ from
  // 4895.
  badVersion[3] = 1;
  Bytes badTag = good;
  badTag[0] = 'X';
  // The cases are half a file, a changed version word, a wrong first tag letter and an empty file.
  // The wrong tag is reported under the title "Loadall", the others under "Load".
  const std::vector<Case> cases = {
      {"short.tsk", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)), "Load"},
      {"version.tsk", badVersion, "Load"},
      {"tag.tsk", badTag, "Loadall"},
      {"empty.tsk", Bytes{}, "Load"},
  };
  for (const auto& c : cases) {
    const fs::path p = f.dir / c.name;
    WriteBytes(p, c.data);
    // The first line is the message; a damaged file adds a line naming the damage.
    g.prompts.ExpectStartingWith("File " + p.string() + " not valid");
    // Titles() records every prompt title, so its last entry shows which reader reported the
    // failure.
    EXPECT_FALSE(g.files.ReadFile(p.string())) << c.name;
    EXPECT_EQ(g.prompts.Titles().back(), c.title) << c.name;
    EXPECT_EQ(g.cell.Devices[0].Name, "OSPRANE") << c.name;
    EXPECT_EQ(g.cell.ProjectFileName, "open.tsk") << c.name;
  }
}

TEST(ProjectFilesTest, DamagedSectionMessageNamesTheDamage) {
  Fixture f;
  BuildProject(f);
  const Bytes good = cell::ProjectFiles::WriteProjectBytes(f.cell);
  const fs::path p = f.dir / "cut.tsk";
  // Cutting three bytes keeps the header whole, so the failure comes from inside a section and the
  // message gains a detail line.
  WriteBytes(p, Bytes(good.begin(), good.end() - 3));
  Fixture g;
  g.Add(kind::kCorvin, 1);
  // The detail line names the offset where reading stopped.
  MessageLog capture;
  // Swapping the prompts through Services() captures the raw message text without having to script
  // it.
  g.cell.Services().prompts = &capture;
  EXPECT_FALSE(g.files.ReadFile(p.string()));
  // Two lines: the message, then the damage (never a bare carriage return,
  // which a terminal takes as "back to the start of the line").
  EXPECT_EQ(capture.Text.rfind("File " + p.string() + " not valid\nunexpected end of file", 0), 0u)
      << capture.Text;
  EXPECT_NE(capture.Text.find("at byte"), std::string::npos) << capture.Text;
  EXPECT_EQ(capture.Text.find('\r'), std::string::npos) << capture.Text;
  // The Corvin installed before the failed read is still device 0.
  EXPECT_EQ(g.cell.Devices[0].Kind, kind::kCorvin);
}

TEST(ProjectFilesTest, DamagedFileMessageIsTwoLinesOnTheCommandLine) {
  Fixture f;
  BuildProject(f);
  const Bytes good = cell::ProjectFiles::WriteProjectBytes(f.cell);
  const fs::path p = f.dir / "cut.tsk";
  WriteBytes(p, Bytes(good.begin(), good.end() - 3));
  std::ostringstream out;
  // HeadlessPrompts writes each message to the stream prefixed with its title and ": ", as the
  // expected "Load: " prefix shows.
  HeadlessPrompts headless(out);
  f.cell.Services().prompts = &headless;
  EXPECT_FALSE(f.files.ReadFile(p.string()));
  EXPECT_EQ(out.str().rfind("Load: File " + p.string() + " not valid\nunexpected end of file", 0), 0u)
      << out.str();
  EXPECT_EQ(out.str().find('\r'), std::string::npos);
}

TEST(ProjectFilesTest, DeviceFileOpensAtLevelOneAndAsksTheAddressOnlyWhenMissing) {
  Fixture f;
  f.Add(kind::kCorvin, 3);
  const fs::path cor = f.dir / "arm.cor";
  f.prompts.ExpectInput("Save Corvin File", cor.string());
  // Saving a device file records the chosen path in the robot's entry.
  ASSERT_TRUE(f.files.SaveDeviceFile(*f.cell.DeviceWindow(0), false));
  EXPECT_EQ(f.cell.Robots[0].FileName, cor.string());

  Fixture g;
  // Reading a .cor file opens it as a one-device cell at level 1. The PulseBoard ini keys show
  // DefaultRob set to 2 and the chooser's answer, 4, stored as CorAddr and used as the device
  // address.
  ASSERT_TRUE(g.files.ReadFile(cor.string()));
  EXPECT_EQ(g.cell.OperatingLevel, 1);
  EXPECT_EQ(g.ini.ReadInt("PulseBoard", "DefaultRob", 0), 2);
  EXPECT_EQ(g.chooser.Asked, 1);
  EXPECT_EQ(g.ini.ReadInt("PulseBoard", "CorAddr", -1), 4);
  EXPECT_EQ(g.cell.Devices[0].Address, 4);
  // A device file does not load the cell definition window.
  EXPECT_FALSE(g.cell.CellDefinitionWindow->Loaded());
  // The second read does not ask again, because CorAddr is now in the ini.
  ASSERT_TRUE(g.files.ReadFile(cor.string()));
  EXPECT_EQ(g.chooser.Asked, 1);  // CorAddr is known now
}

TEST(ProjectFilesTest, SeparateCncFileMovedNextToTheProjectIsFound) {
  Fixture f;
  BuildProject(f);
  const fs::path elsewhere = f.dir / "old" / "part.ncm";
  fs::create_directories(elsewhere.parent_path());
  f.prompts.ExpectInput("Save Quarn Mill File", elsewhere.string());
  ASSERT_TRUE(f.files.SaveDeviceFile(*f.cell.DeviceWindow(1), false));
  const fs::path project = f.dir / "new" / "cell.tsk";
  fs::create_directories(project.parent_path());
  f.prompts.ExpectInput("Save Teska Project", project.string());
  // With true the name is asked even though the project may already have one, and the scripted
  // path is used.
  ASSERT_TRUE(f.files.SaveProject(true));
  // The separate file moves beside the project and its name is upper-cased. The read must still
  // find it and store the new path.
  fs::rename(elsewhere, project.parent_path() / "PART.NCM");  // moved, and its case changed

  Fixture g;
  ASSERT_TRUE(g.files.ReadFile(project.string()));
  EXPECT_EQ(g.cell.CncMachines[0].FileName, (project.parent_path() / "PART.NCM").string());
}

TEST(ProjectFilesTest, SaveAsOpensOnTheSuggestedNameAndKeepsWhatIsChosen) {
  Fixture f;
  BuildProject(f);
  const fs::path suggested = f.dir / "drawing.NCM";
  const fs::path chosen = f.dir / "plate.ncm";
  f.prompts.ExpectInput("Save Quarn Mill File", chosen.string());
  // The third argument is the name the dialog opens on, which LastSaveName records. The file
  // written and stored is the scripted choice, so nothing is created under the suggested name.
  ASSERT_TRUE(f.files.SaveDeviceFile(*f.cell.DeviceWindow(1), true, suggested.string()));
  EXPECT_EQ(f.prompts.LastSaveName, suggested.string());
  EXPECT_EQ(f.cell.CncMachines[0].FileName, chosen.string());
  EXPECT_TRUE(fs::exists(chosen));
  EXPECT_FALSE(fs::exists(suggested));
}

TEST(ProjectFilesTest, WithoutSeparateCncFilesTheProjectIsReadOnItsOwn) {
  Fixture f;
  BuildProject(f);
  const fs::path own = f.dir / "part.ncm";
  f.prompts.ExpectInput("Save Quarn Mill File", own.string());
  ASSERT_TRUE(f.files.SaveDeviceFile(*f.cell.DeviceWindow(1), false));
  const fs::path project = f.dir / "cell.tsk";
  f.prompts.ExpectInput("Save Teska Project", project.string());
  ASSERT_TRUE(f.files.SaveProject(true));
  // The separate file now holds only five bytes.
  WriteBytes(own, Bytes{'N', 'C', 'M', 0, 0});  // the machine's own file is damaged since

  // Neither the damage is reported nor the stored name replaced: the program
  // comes from the project.
  Fixture g;
  // With SeparateCncFiles off, the CNC program comes from the project, so the broken part.ncm
  // raises no message and its stored name is kept.
  g.files.Reading.SeparateCncFiles = false;
  ASSERT_TRUE(g.files.ReadFile(project.string()));
  EXPECT_EQ(g.cell.CncMachines[0].FileName, own.string());
  // The loaded cell writes back exactly the project's bytes.
  EXPECT_EQ(cell::ProjectFiles::WriteProjectBytes(g.cell), ReadWholeFile(project));
}

TEST(ProjectFilesTest, SavePromptAnswers) {
  Fixture f;
  f.cell.ProjectModified = true;
  // Cancel makes ConfirmDiscard return false and keeps the modified flag.
  f.prompts.Expect("Save Changes", Answer::Cancel);
  EXPECT_FALSE(f.files.ConfirmDiscard(nullptr));
  EXPECT_TRUE(f.cell.ProjectModified);
  // Yes starts a save, and a missing answer to its name dialog cancels it, so discarding is
  // refused as well.
  f.prompts.Expect("Save Changes", Answer::Yes).ExpectInput("Save Teska Project", std::nullopt);
  EXPECT_FALSE(f.files.ConfirmDiscard(nullptr));  // the save was cancelled
  // No allows discarding and clears the flag. The next call then returns true without asking, and
  // Done checks that every scripted prompt was used.
  f.prompts.Expect("Save Changes", Answer::No);
  EXPECT_TRUE(f.files.ConfirmDiscard(nullptr));
  EXPECT_FALSE(f.cell.ProjectModified);
  EXPECT_TRUE(f.files.ConfirmDiscard(nullptr));  // nothing to ask now
  EXPECT_TRUE(f.prompts.Done());
}

TEST(ProjectFilesTest, UnwritableTargetSaysSoAndKeepsTheOldFile) {
  Fixture f;
  // The folder does not exist, so opening the file for writing fails, the message names the path
  // and SaveProject returns false.
  const fs::path path = f.dir / "missing-folder" / "cell.tsk";
  f.cell.ProjectFileName = path.string();
  f.prompts.Expect("Unable to open " + path.string());
  EXPECT_FALSE(f.files.SaveProject(false));
}

TEST(ProjectFilesTest, DialogsOfEachUse) {
  EXPECT_EQ(cell::SaveDeviceDialog(kind::kKelvarn2).Filter, "Kelvarn II EC|*.ke4");
  // The Osprane+ kind shares the Osprane filter and .oss extension, but its title names Osprane+;
  // KindOfTag maps "oss" back to that kind.
  EXPECT_EQ(cell::SaveDeviceDialog(kind::kOspranePlus).Filter, "Osprane|*.oss");
  EXPECT_EQ(cell::SaveDeviceDialog(kind::kOspranePlus).Title, "Save Osprane+ File");
  // OpenProjectDialog(2, 2) lists three file types ending with "|". OpenProjectDialog(1, 10) is
  // titled for the Quarn Lathe while its default extension stays COR.
  EXPECT_EQ(cell::OpenProjectDialog(2, 2).Filter, "Corvin|*.cor|Osprane|*.osp|TESKA|*.tsk|");
  EXPECT_EQ(cell::OpenProjectDialog(1, 10).Title, "Load Quarn Lathe File");
  EXPECT_EQ(cell::OpenProjectDialog(1, 10).DefaultExt, "COR");
  EXPECT_EQ(cell::LoadDeviceDialog(kind::kQuarnMill).Filter, "Quarn Mill|*.NCM");
  EXPECT_EQ(cell::KindOfTag("oss"), kind::kOspranePlus);
}

TEST(ProjectFilesTest, EveryTruncationOfTheDemoProjectFailsCleanly) {
  const Bytes demo = ReadWholeFile(std::string(TESKA_SOURCE_DIR) + "/data/demo/Demo.tsk");
  Fixture g;
  g.Add(kind::kOsprane, 5);
  g.cell.ProjectFileName = "open.tsk";
  // Counts the messages instead of scripting one per length.
  MessageLog counting;
  g.cell.Services().prompts = &counting;
  const fs::path p = g.dir / "cut.tsk";
  // Every prefix, from zero bytes up to one byte short, must fail with one new message, so after
  // prefix n the log holds n + 1 messages. The Osprane cell and its file name must survive every
  // one; ASSERT stops at the first bad length and reports it.
  for (std::size_t n = 0; n < demo.size(); ++n) {
    WriteBytes(p, Bytes(demo.begin(), demo.begin() + static_cast<std::ptrdiff_t>(n)));
    ASSERT_FALSE(g.files.ReadFile(p.string())) << n;
    ASSERT_EQ(counting.Messages, static_cast<int>(n) + 1) << n;
    ASSERT_EQ(g.cell.Devices.size(), 1u) << n;
    ASSERT_EQ(g.cell.Devices[0].Name, "OSPRANE") << n;
    ASSERT_EQ(g.cell.ProjectFileName, "open.tsk") << n;
  }
  // The full file then reads, so the failures above come from truncation alone.
  WriteBytes(p, demo);
  EXPECT_TRUE(g.files.ReadFile(p.string()));  // and the whole file reads
}

// Issue 11, items 1-8: files and bad input.

TEST(ProjectFilesTest, DamagedCncFileLoadedIntoItsWindowIsReportedAndChangesNothing) {
  Fixture f;
  BuildProject(f);
  cnc::CncProgramEditor& mill = f.Cnc(0);
  // The file holds three blocks while the window is switched to two. before is the state every
  // failed load must leave unchanged.
  mill.SetProgram(MillProgram(3));
  const fs::path good = f.dir / "part.ncm";
  f.prompts.ExpectInput("Save Quarn Mill File", good.string());
  ASSERT_TRUE(f.files.SaveDeviceFile(mill, false));
  const Bytes saved = ReadWholeFile(good);
  mill.SetProgram(MillProgram(2));
  const cnc::CncProgram before = mill.Program();

  // The header is right, the body is cut short.
  const fs::path cut = f.dir / "cut.ncm";
  // Five bytes short: the header is whole and the block body is cut.
  WriteBytes(cut, Bytes(saved.begin(), saved.end() - 5));
  f.prompts.ExpectInput("Load Quarn Mill File", cut.string())
      .ExpectStartingWith("File " + cut.string() + " not valid\n");
  EXPECT_FALSE(f.files.LoadDeviceFile(mill));
  // "Loadmill" is the title under which the CNC reader reports.
  EXPECT_EQ(f.prompts.Titles().back(), "Loadmill");
  EXPECT_EQ(mill.Program(), before);
  EXPECT_EQ(f.cell.CncMachines[0].FileName, good.string());  // a later Save does not write over cut.ncm

  // A negative block count: after the header, the two cache words, the pens
  // and the settings.
  Bytes negative = saved;
  // The pen count is the little-endian word at bytes 13 and 14, that is, after the 5 header bytes
  // and the 8 bytes of cache words.
  const std::size_t pens = saved[13] | (saved[14] << 8);
  // The block count follows the 17 leading bytes, the pen records and the settings. With 2 pens it
  // sits at 17 + 2 * kPenRecordBytes + kSettingsBytes.
  const std::size_t blockCount = 5 + 8 + 4 + pens * cnc::kPenRecordBytes + cnc::kSettingsBytes;
  // Byte +3 is the high byte of the count, so 0xFF sets its sign bit and the message shows a minus
  // sign.
  negative[blockCount + 3] = 0xFF;
  WriteBytes(cut, negative);
  f.prompts.ExpectInput("Load Quarn Mill File", cut.string())
      .ExpectStartingWith("File " + cut.string() + " not valid\nCNC program block count -");
  EXPECT_FALSE(f.files.LoadDeviceFile(mill));
  EXPECT_EQ(mill.Program(), before);

  // A folder chosen in the dialog.
  f.prompts.ExpectInput("Load Quarn Mill File", f.dir.string())
      .Expect("File " + f.dir.string() + " not valid\nUnable to open " + f.dir.string() +
              ": it is a folder, not a file");
  EXPECT_FALSE(f.files.LoadDeviceFile(mill));
  EXPECT_EQ(mill.Program(), before);
  EXPECT_EQ(f.cell.CncMachines[0].FileName, good.string());

  // Loading the intact file succeeds and restores all three rows.
  f.prompts.ExpectInput("Load Quarn Mill File", good.string());
  EXPECT_TRUE(f.files.LoadDeviceFile(mill));
  EXPECT_EQ(mill.RowCount(), 3);
  EXPECT_TRUE(f.prompts.Done());
}

TEST(ProjectFilesTest, DamagedRobotFileLoadedIntoItsWindowIsReportedAndChangesNothing) {
  Fixture f;
  BuildProject(f);
  robots::RobotProgramEditor& arm = f.Robot(0);
  const fs::path good = f.dir / "arm.cor";
  f.prompts.ExpectInput("Save Corvin File", good.string());
  ASSERT_TRUE(f.files.SaveDeviceFile(arm, false));
  const Bytes saved = ReadWholeFile(good);
  // The window gets two lines that differ from the saved file, so even a partial load would show.
  arm.SetLines({robots::RobotLine{"HOME", 0, {}}, robots::RobotLine{"PICK", 0, {}}});
  const auto before = arm.Lines();

  const fs::path cut = f.dir / "cut.cor";
  // One missing byte is enough to make the robot file fail.
  WriteBytes(cut, Bytes(saved.begin(), saved.end() - 1));
  f.prompts.ExpectInput("Load Corvin File", cut.string())
      .ExpectStartingWith("File " + cut.string() + " not valid\n");
  EXPECT_FALSE(f.files.LoadDeviceFile(arm));
  // "Loadgrid" is the title under which the robot reader reports.
  EXPECT_EQ(f.prompts.Titles().back(), "Loadgrid");
  EXPECT_EQ(arm.Lines(), before);
  EXPECT_EQ(f.cell.Robots[0].FileName, good.string());
  EXPECT_TRUE(f.prompts.Done());
}

TEST(ProjectFilesTest, WhatIsNotARegularFileIsRefusedWithAMessage) {
  Fixture f;
  BuildProject(f);
  f.cell.ProjectFileName = "open.tsk";
  // The project is marked unmodified, so the open dialog below comes without a Save Changes prompt
  // first.
  f.cell.ProjectModified = false;
  const fs::path fifo = f.dir / "pipe.tsk";
  // mkfifo makes a named pipe. Opening a FIFO for reading with no writer blocks, so this case also
  // checks that the refusal does not hang.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path, reason;
  };
  for (const Case& c : {Case{f.dir.string(), "it is a folder, not a file"},
                        Case{fifo.string(), "it is a device, pipe or socket, not a file"},
                        Case{"/dev/zero", "it is a device, pipe or socket, not a file"}}) {
    f.prompts.Expect("Unable to open " + c.path + ": " + c.reason);
    EXPECT_FALSE(f.files.ReadFile(c.path)) << c.path;
    EXPECT_EQ(f.prompts.Titles().back(), "Load");
    EXPECT_EQ(f.cell.Devices[1].Name, "QUARN MILL") << c.path;
    EXPECT_EQ(f.cell.ProjectFileName, "open.tsk") << c.path;
  }
  // From the menu, a folder typed into the open dialog.
  f.prompts.ExpectInput("Load Corvin File", f.dir.string())
      .Expect("Unable to open " + f.dir.string() + ": it is a folder, not a file");
  // An empty name makes OpenProject ask through the load dialog; the typed folder is refused and
  // the file name is unchanged.
  EXPECT_FALSE(f.files.OpenProject("", false));
  EXPECT_EQ(f.cell.ProjectFileName, "open.tsk");
  EXPECT_TRUE(f.prompts.Done());
}

TEST(ProjectFilesTest, SeparateCncFileWithADamagedBodyIsLeftOutAndTheProjectOpens) {
  Fixture f;
  BuildProject(f);
  f.Cnc(0).SetProgram(MillProgram(3));
  const fs::path ncm = f.dir / "part.ncm";
  f.prompts.ExpectInput("Save Quarn Mill File", ncm.string());
  ASSERT_TRUE(f.files.SaveDeviceFile(f.Cnc(0), false));
  const fs::path project = f.dir / "cell.tsk";
  f.prompts.ExpectInput("Save Teska Project", project.string());
  ASSERT_TRUE(f.files.SaveProject(true));
  const Bytes program = ReadWholeFile(ncm);
  // Only 20 bytes are kept: the header reads, and the body fails.
  WriteBytes(ncm, Bytes(program.begin(), program.begin() + 20));  // the header and a little more

  Fixture g;
  g.prompts.ExpectStartingWith("File " + ncm.string() + " not valid\n");
  // The project read still returns true. The damaged CNC file is reported under "Loadmill" and
  // left out.
  ASSERT_TRUE(g.files.ReadFile(project.string()));
  EXPECT_EQ(g.prompts.Titles().back(), "Loadmill");
  EXPECT_TRUE(g.prompts.Done());
  // That CNC program is not loaded; the rest of the project is.
  EXPECT_EQ(g.Cnc(0).RowCount(), 1);
  EXPECT_EQ(g.cell.ProjectFileName, project.string());
  EXPECT_EQ(g.cell.Devices[0].Name, "CORVIN");
  EXPECT_EQ(g.cell.Subroutines[1].Name, "Feeder");
  EXPECT_EQ(g.Editor(0).Line(1).Label, "10");
  EXPECT_EQ(g.cell.CheckInvariants(), "");
}

TEST(ProjectFilesTest, YesToSaveChangesAtLevelOneSavesTheActiveWindowBeforeNewAndOpen) {
  Fixture f;
  f.Add(kind::kCorvin, 3);
  const fs::path cor = f.dir / "arm.cor";
  f.prompts.ExpectInput("Save Corvin File", cor.string());
  ASSERT_TRUE(f.files.SaveDeviceFile(*f.cell.DeviceWindow(0), false));

  Fixture g;
  ASSERT_TRUE(g.files.ReadFile(cor.string()));
  // At level 1, a Yes to Save Changes saves a device file, not a project.
  ASSERT_EQ(g.cell.OperatingLevel, 1);
  const fs::path before = g.dir / "before-new.cor";
  g.cell.ProjectModified = true;
  g.prompts.Expect("Save Changes", Answer::Yes).ExpectInput("Save Corvin File", before.string());
  // With the device window active, NewProject saves it to before-new.cor first and then clears the
  // cell, leaving device 0 free.
  g.files.NewProject(g.cell.DeviceWindow(0));
  EXPECT_TRUE(fs::exists(before));
  EXPECT_EQ(g.cell.Devices[0].Kind, kind::kFree);  // the New went ahead
  EXPECT_FALSE(g.cell.ProjectModified);

  ASSERT_TRUE(g.files.ReadFile(cor.string()));
  const fs::path beforeOpen = g.dir / "before-open.cor";
  g.cell.ProjectModified = true;
  g.prompts.Expect("Save Changes", Answer::Yes)
      .ExpectInput("Save Corvin File", beforeOpen.string())
      .ExpectInput("Load Corvin File", cor.string());
  // OpenProject asks Save Changes, saves the active window, and only then asks which file to load.
  EXPECT_TRUE(g.files.OpenProject("", false, g.cell.DeviceWindow(0)));
  EXPECT_TRUE(fs::exists(beforeOpen));

  // With no active window, the single device's window is saved.
  const fs::path noActive = g.dir / "no-active.cor";
  g.cell.ProjectModified = true;
  g.prompts.Expect("Save Changes", Answer::Yes).ExpectInput("Save Corvin File", noActive.string());
  EXPECT_TRUE(g.files.ConfirmDiscard(nullptr));
  EXPECT_TRUE(fs::exists(noActive));
  // Cancelling that save cancels the Open.
  g.prompts.Expect("Save Changes", Answer::Yes).ExpectInput("Save Corvin File", std::nullopt);
  // Cancelling the device-file save makes OpenProject return false before any load dialog.
  EXPECT_FALSE(g.files.OpenProject("", false, g.cell.DeviceWindow(0)));
  EXPECT_TRUE(g.prompts.Done());
}

TEST(ProjectFilesTest, EntryOfAKindWithNoFamilyIsReleasedAndTheRestOpens) {
  Fixture f;
  BuildProject(f);
  // Entries left by refused installs (Add Kelvarn 1, Add Morvane 1): a kind and no record.
  f.cell.Devices.push_back(DeviceEntry{5, 0, ""});
  const fs::path one = f.dir / "one.tsk";
  WriteBytes(one, cell::ProjectFiles::WriteProjectBytes(f.cell));
  // A second such entry, of kind 7, gives a file with two of them.
  f.cell.Devices.push_back(DeviceEntry{7, 0, ""});
  const fs::path two = f.dir / "two.tsk";
  WriteBytes(two, cell::ProjectFiles::WriteProjectBytes(f.cell));

  Fixture g;
  // A single left-out entry is reported in the singular. The read still succeeds and frees that
  // slot.
  g.prompts.Expect("Device 3 (device type 5) in the TESKA file cannot be installed: it is left out");
  ASSERT_TRUE(g.files.ReadFile(one.string()));
  EXPECT_EQ(g.prompts.Titles().back(), "Definitions");
  EXPECT_EQ(g.cell.Devices.size(), 3u);
  EXPECT_EQ(g.cell.Devices[2].Kind, kind::kFree);
  EXPECT_EQ(g.cell.Devices[1].Name, "QUARN MILL");
  EXPECT_EQ(g.cell.Subroutines[1].Name, "Feeder");
  EXPECT_EQ(g.cell.CheckInvariants(), "");

  // Several left-out entries are listed in index order, separated by commas, with the plural
  // wording.
  g.prompts.Expect(
      "Devices 3 (device type 5), 4 (device type 7) in the TESKA file cannot be installed: they are left "
      "out");
  ASSERT_TRUE(g.files.ReadFile(two.string()));
  EXPECT_EQ(g.cell.Devices[3].Kind, kind::kFree);
  EXPECT_EQ(g.cell.CheckInvariants(), "");
  EXPECT_TRUE(g.prompts.Done());
}

TEST(ProjectFilesTest, HeaderFollowedByZerosIsRefused) {
  // A valid tag and version word, then zeros up to 4096 bytes.
  Bytes zeros = {'T', 'S', 'K', 4895 & 0xFF, 4895 >> 8};
  zeros.resize(4096, 0);
  Fixture g;
  g.Add(kind::kOsprane, 5);
  g.cell.ProjectFileName = "open.tsk";
  const fs::path p = g.dir / "zeros.tsk";
  WriteBytes(p, zeros);
  // Every table's slot 0 reads as used (Free 0) with kind 0.
  g.prompts.Expect("File " + p.string() +
                   " not valid\nused robot slot 0 holds device type 0, not one of its family");
  EXPECT_FALSE(g.files.ReadFile(p.string()));
  EXPECT_EQ(g.cell.Devices[0].Name, "OSPRANE");
  EXPECT_EQ(g.cell.ProjectFileName, "open.tsk");
  EXPECT_TRUE(g.prompts.Done());
}

TEST(ProjectFilesTest, LoadingKeepsRunLinesAndClearsRunsAndTransfers) {
  Fixture f;
  BuildProject(f);
  f.cell.Devices[0].RunLine = -1;  // from the start
  f.cell.Devices[1].RunLine = 12;
  // idle is captured before run modes and the transfer are set, so it is the expected result after
  // loading busy.
  const Bytes idle = cell::ProjectFiles::WriteProjectBytes(f.cell);
  f.cell.Devices[0].RunMode = 1 + 128;  // running, paused
  f.cell.Devices[1].RunMode = 4;
  f.cell.Devices[1].TransferFile = 3;
  const fs::path idlePath = f.dir / "idle.tsk";
  const fs::path busyPath = f.dir / "busy.tsk";
  WriteBytes(idlePath, idle);
  WriteBytes(busyPath, cell::ProjectFiles::WriteProjectBytes(f.cell));

  Fixture g;
  // Loading clears RunMode and TransferFile but keeps RunLine, so the loaded cell writes exactly
  // the idle bytes.
  ASSERT_TRUE(g.files.ReadFile(busyPath.string()));
  EXPECT_EQ(g.cell.Devices[0].RunLine, -1);
  EXPECT_EQ(g.cell.Devices[1].RunLine, 12);
  EXPECT_EQ(g.cell.Devices[0].RunMode, 0);
  EXPECT_EQ(g.cell.Devices[1].RunMode, 0);
  EXPECT_EQ(g.cell.Devices[1].TransferFile, 0);
  EXPECT_EQ(cell::ProjectFiles::WriteProjectBytes(g.cell), idle);

  // A current-format file whose devices are idle reads and saves back byte-identical.
  ASSERT_TRUE(g.files.ReadFile(idlePath.string()));
  const fs::path again = g.dir / "again.tsk";
  g.prompts.ExpectInput("Save Teska Project", again.string());
  // Saving under a new name writes the same bytes as idle.
  ASSERT_TRUE(g.files.SaveProject(true));
  EXPECT_EQ(ReadWholeFile(again), idle);
}

TEST(ProjectFilesTest, DemoProjectReadsAndSavesBackByteIdentical) {
  const fs::path demo = fs::path(TESKA_SOURCE_DIR) / "data" / "demo" / "Demo.tsk";
  Fixture g;
  g.cell.Options[option::kUseProjectColours] = -1;  // the file's colours are taken
  ASSERT_TRUE(g.files.ReadFile(demo.string()));
  const fs::path saved = g.dir / "Demo.tsk";
  g.prompts.ExpectInput("Save Teska Project", saved.string());
  ASSERT_TRUE(g.files.SaveProject(true));
  // The saved copy must match the original demo file byte for byte.
  EXPECT_EQ(ReadWholeFile(saved), ReadWholeFile(demo));
}
