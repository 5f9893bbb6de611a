#include "cell/ProjectFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cell/CellDefinitionEditor.h"
#include "core/IniFile.h"
#include "language/SubroutineEditor.h"
#include "session/DomainWindows.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"

using namespace teska;
using namespace teska::core;
using teska::testing::ScriptedPrompts;
namespace fs = std::filesystem;

namespace {

WindowFactory Factory() { return session::DomainWindowFactory(); }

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
  Answer MessageBox(std::string_view t, std::string_view, MsgButtons, MsgIcon) override {
    Text = t;
    ++Messages;
    return Answer::Ok;
  }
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
  Workcell cell;
  cell::ProjectFiles files;

  Fixture()
      : dir(folder.Path()),
        ini(dir / "teska.ini"),
        cell({.prompts = &prompts, .ini = &ini}, Factory()),
        files(cell, &chooser) {
    files.NewDefaultCell(true);
  }
  void Add(std::int16_t k, std::int16_t address) {
    cell.PendingAddress = address;
    int entry = -1;
    ASSERT_TRUE(cell.InstallDevice(k, entry));
  }
  language::SubroutineEditor& Editor(std::size_t i) {
    return dynamic_cast<language::SubroutineEditor&>(*cell.SubroutineWindows[i]);
  }
};

void WriteBytes(const fs::path& p, const Bytes& data) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// A small project: two devices, a conveyor, Main with a statement and a second subroutine.
void BuildProject(Fixture& f) {
  f.Add(kind::kCorvin, 0);
  f.Add(kind::kQuarnMill, 2);
  f.cell.SubDevices[0] = SubDevice{subkind::kConveyor, {1, 1, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}};
  language::StatementLine wait;
  wait.Label = "10";
  wait.Statement = language::StatementIndex(language::Stmt::Wait);
  wait.Field1 = "5";
  wait.Text = "WAIT 5 SECONDS";
  f.Editor(0).SetLines({wait, {}});
  f.cell.ResizeSubroutines(2);
  f.cell.Subroutines[1].Name = "Feeder";
  f.cell.Subroutines[1].InUse = -1;
  f.cell.SubroutineWindows[1]->SavedPlacement = {1, 51, 68, 48};
  f.cell.CellDefinitionWindow->SavedPlacement = {1, 1, 68, 48};
}

}  // namespace

TEST(ProjectFilesTest, ProjectRoundTripsThroughTheFile) {
  Fixture f;
  BuildProject(f);
  const fs::path path = f.dir / "cell.tsk";
  f.prompts.ExpectInput("Save Teska Project", path.string());
  ASSERT_TRUE(f.files.SaveProject(false));
  EXPECT_FALSE(f.cell.ProjectModified);
  const Bytes saved = ReadWholeFile(path);
  EXPECT_EQ(std::string(saved.begin(), saved.begin() + 3), "TSK");
  EXPECT_EQ(saved[3] | (saved[4] << 8), 4895);

  Fixture g;
  ASSERT_TRUE(g.files.ReadFile(path.string()));
  EXPECT_EQ(g.cell.ProjectFileName, path.string());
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
  EXPECT_EQ(g.cell.OtherPlacements.count("Plan:0"), 1u);
}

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

  Fixture g;
  g.Add(kind::kOsprane, 5);
  g.cell.ProjectFileName = "open.tsk";
  struct Case {
    const char* name;
    Bytes data;
    const char* title;
  };
  Bytes badVersion = good;
  badVersion[3] = 1;
  Bytes badTag = good;
  badTag[0] = 'X';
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
  WriteBytes(p, Bytes(good.begin(), good.end() - 3));
  Fixture g;
  g.Add(kind::kCorvin, 1);
  // The detail line names the offset where reading stopped.
  MessageLog capture;
  g.cell.Services().prompts = &capture;
  EXPECT_FALSE(g.files.ReadFile(p.string()));
  EXPECT_EQ(capture.Text.rfind("File " + p.string() + " not valid", 0), 0u) << capture.Text;
  EXPECT_NE(capture.Text.find("at byte"), std::string::npos) << capture.Text;
  EXPECT_EQ(g.cell.Devices[0].Kind, kind::kCorvin);
}

TEST(ProjectFilesTest, DeviceFileOpensAtLevelOneAndAsksTheAddressOnlyWhenMissing) {
  Fixture f;
  f.Add(kind::kCorvin, 3);
  const fs::path cor = f.dir / "arm.cor";
  f.prompts.ExpectInput("Save Corvin File", cor.string());
  ASSERT_TRUE(f.files.SaveDeviceFile(*f.cell.DeviceWindow(0), false));
  EXPECT_EQ(f.cell.Robots[0].FileName, cor.string());

  Fixture g;
  ASSERT_TRUE(g.files.ReadFile(cor.string()));
  EXPECT_EQ(g.cell.OperatingLevel, 1);
  EXPECT_EQ(g.ini.ReadInt("PulseBoard", "DefaultRob", 0), 2);
  EXPECT_EQ(g.chooser.Asked, 1);
  EXPECT_EQ(g.ini.ReadInt("PulseBoard", "CorAddr", -1), 4);
  EXPECT_EQ(g.cell.Devices[0].Address, 4);
  EXPECT_FALSE(g.cell.CellDefinitionWindow->Loaded());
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
  ASSERT_TRUE(f.files.SaveProject(true));
  fs::rename(elsewhere, project.parent_path() / "PART.NCM");  // moved, and its case changed

  Fixture g;
  ASSERT_TRUE(g.files.ReadFile(project.string()));
  EXPECT_EQ(g.cell.CncMachines[0].FileName, (project.parent_path() / "PART.NCM").string());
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
  WriteBytes(own, Bytes{'N', 'C', 'M', 0, 0});  // the machine's own file is damaged since

  // Neither the damage is reported nor the stored name replaced: the program
  // comes from the project.
  Fixture g;
  g.files.Reading.SeparateCncFiles = false;
  ASSERT_TRUE(g.files.ReadFile(project.string()));
  EXPECT_EQ(g.cell.CncMachines[0].FileName, own.string());
  EXPECT_EQ(cell::ProjectFiles::WriteProjectBytes(g.cell), ReadWholeFile(project));
}

TEST(ProjectFilesTest, SavePromptAnswers) {
  Fixture f;
  f.cell.ProjectModified = true;
  f.prompts.Expect("Save Changes", Answer::Cancel);
  EXPECT_FALSE(f.files.ConfirmDiscard(nullptr));
  EXPECT_TRUE(f.cell.ProjectModified);
  f.prompts.Expect("Save Changes", Answer::Yes).ExpectInput("Save Teska Project", std::nullopt);
  EXPECT_FALSE(f.files.ConfirmDiscard(nullptr));  // the save was cancelled
  f.prompts.Expect("Save Changes", Answer::No);
  EXPECT_TRUE(f.files.ConfirmDiscard(nullptr));
  EXPECT_FALSE(f.cell.ProjectModified);
  EXPECT_TRUE(f.files.ConfirmDiscard(nullptr));  // nothing to ask now
  EXPECT_TRUE(f.prompts.Done());
}

TEST(ProjectFilesTest, UnwritableTargetSaysSoAndKeepsTheOldFile) {
  Fixture f;
  const fs::path path = f.dir / "missing-folder" / "cell.tsk";
  f.cell.ProjectFileName = path.string();
  f.prompts.Expect("Unable to open " + path.string());
  EXPECT_FALSE(f.files.SaveProject(false));
}

TEST(ProjectFilesTest, DialogsOfEachUse) {
  EXPECT_EQ(cell::SaveDeviceDialog(kind::kKelvarn2).Filter, "Kelvarn II EC|*.ke4");
  EXPECT_EQ(cell::SaveDeviceDialog(kind::kOspranePlus).Filter, "Osprane|*.oss");
  EXPECT_EQ(cell::SaveDeviceDialog(kind::kOspranePlus).Title, "Save Osprane+ File");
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
  for (std::size_t n = 0; n < demo.size(); ++n) {
    WriteBytes(p, Bytes(demo.begin(), demo.begin() + static_cast<std::ptrdiff_t>(n)));
    ASSERT_FALSE(g.files.ReadFile(p.string())) << n;
    ASSERT_EQ(counting.Messages, static_cast<int>(n) + 1) << n;
    ASSERT_EQ(g.cell.Devices.size(), 1u) << n;
    ASSERT_EQ(g.cell.Devices[0].Name, "OSPRANE") << n;
    ASSERT_EQ(g.cell.ProjectFileName, "open.tsk") << n;
  }
  WriteBytes(p, demo);
  EXPECT_TRUE(g.files.ReadFile(p.string()));  // and the whole file reads
}
