// File > Import through the assembled session: the file is taken into the
// CNC window of the session's cell through the session's transfer area.
#include "session/CncImport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>

#include "cnc/CncProgramEditor.h"
#include "core/Clock.h"
#include "core/DeviceKinds.h"
#include "core/EventPump.h"
#include "core/Progress.h"
#include "core/Prompts.h"
#include "core/Workcell.h"
#include "session/HeadlessServices.h"
#include "session/Session.h"
#include "support/TempFolder.h"

namespace teska::session {
namespace {

// The session of the command line, without modules.
struct HeadlessSession {
  explicit HeadlessSession(const testing::TempFolder& folder)
      : Run({Prompts, Clock, Printer, Keys, Events, Views},
            {folder.Path(), hardware::UsbBackend::Absent, {}, nullptr, nullptr, {}}) {}
  core::HeadlessPrompts Prompts{std::cerr};
  core::FakeClock Clock;
  TextPrinter Printer{std::cerr};
  NoKeystrokes Keys;
  core::NoOtherEvents Events;
  NoViews Views;
  Session Run;
};

TEST(CncImportTest, TheFileGoesIntoTheMachinesWindowThroughTheSession) {
  testing::TempFolder folder("teska-cnc-import");
  HeadlessSession headless(folder);
  Session& session = headless.Run;
  core::Workcell& cell = session.Cell();
  core::RecordingProgress progress;
  const std::filesystem::path file = folder.File("part.txt");
  std::ofstream(file) << "N1 G01 X10.00 Y5.00 ;cut\n";

  // No machine yet: nothing to import into.
  EXPECT_EQ(ImportIntoCncWindow(session, 0, {file.string(), {}, {}, {}, {}}, progress).Message,
            "No CNC program window to import into");

  cell.OperatingLevel = 1;
  cell.NewCell();
  cell.PendingAddress = 0;
  int entry = -1;
  ASSERT_TRUE(cell.InstallDevice(core::kind::kQuarnMill, entry));
  auto& window = dynamic_cast<cnc::CncProgramEditor&>(*cell.CncWindows[0]);
  EXPECT_EQ(window.TransferArea(), &session.TransferArea());
  const imports::ImportOutcome out =
      ImportIntoCncWindow(session, 0, {file.string(), {}, {}, {}, {}}, progress);
  ASSERT_EQ(out.Outcome, imports::ImportOutcome::Result::Done) << out.Message;
  EXPECT_EQ(out.Blocks, 3);
  EXPECT_EQ(window.RowCount(), 3);
  EXPECT_EQ(window.Block(2).X, 1333);
  EXPECT_EQ(window.Comment(2), "cut");
  EXPECT_TRUE(window.Modified());
  // The block transfer area is discarded after the hand-over, and the
  // window's file name is not taken from the import.
  EXPECT_TRUE(session.TransferArea().Blocks.empty());
  EXPECT_NE(cell.CncMachines[0].FileName, out.ProgramPath);
  EXPECT_EQ(progress.Title, "ASCII File Import");
  EXPECT_FALSE(progress.Shown);
}

TEST(CncImportTest, ALathePlotIsScaledToTheObjectOfTheLathesDialog) {
  testing::TempFolder folder("teska-cnc-import-lathe");
  HeadlessSession headless(folder);
  Session& session = headless.Run;
  core::Workcell& cell = session.Cell();
  cell.OperatingLevel = 1;
  cell.NewCell();
  cell.PendingAddress = 0;
  int entry = -1;
  ASSERT_TRUE(cell.InstallDevice(core::kind::kQuarnLathe, entry));
  auto& window = dynamic_cast<cnc::CncProgramEditor&>(*cell.CncWindows[0]);
  const std::filesystem::path file = folder.File("profile.plt");
  std::ofstream(file) << "IN;SP1;PU0,0;PD4000,0,4000,2000,0,2000;PU;\n";

  // The user asks for a 18 x 60 mm blank and a 10 x 40 mm object; a blank
  // radius beyond the lathe's largest stock is taken down to it.
  int asked = 0;
  imports::ImportRequest request{file.string(), {}, {}, {}, {}};
  request.LatheSizes = [&](imports::HpglLatheSizes& sizes) {
    ++asked;
    EXPECT_EQ(imports::HpglLatheSizes::Text(sizes.BlankRadius), "15.0");
    sizes.BlankRadius = imports::HpglLatheSizes::FromText("18");
    sizes.BlankLength = imports::HpglLatheSizes::FromText("60");
    sizes.ObjectRadius = imports::HpglLatheSizes::FromText("10");
    sizes.ObjectLength = imports::HpglLatheSizes::FromText("400");
  };
  core::NullProgress progress;
  const imports::ImportOutcome out = ImportIntoCncWindow(session, 0, request, progress);
  ASSERT_EQ(out.Outcome, imports::ImportOutcome::Result::Done) << out.Message;
  EXPECT_EQ(asked, 1);
  const cnc::CncSettings& settings = window.Program().Settings;
  EXPECT_EQ(settings.StockRadius(), 2400);
  EXPECT_EQ(settings.StockLength(), 8000);
  // The object's length is held to the blank's; the profile keeps its shape
  // within 10 mm of radius.
  int radius = 0, length = 0;
  for (int row = 1; row <= window.RowCount(); ++row) {
    const cnc::CncBlock& b = window.Block(row);
    if (b.X != -1) radius = std::max<int>(radius, b.X);
    if (b.Z != -1) length = std::max<int>(length, b.Z);
  }
  EXPECT_EQ(radius, 1333);
  EXPECT_EQ(length, 2666);
}

}  // namespace
}  // namespace teska::session
