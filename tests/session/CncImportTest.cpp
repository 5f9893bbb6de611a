// File > Import through the assembled session: the file is taken into the
// CNC window of the session's cell through the session's transfer area.
#include "session/CncImport.h"

#include <gtest/gtest.h>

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

TEST(CncImportTest, TheFileGoesIntoTheMachinesWindowThroughTheSession) {
  testing::TempFolder folder("teska-cnc-import");
  core::HeadlessPrompts prompts(std::cerr);
  core::FakeClock clock;
  TextPrinter printer(std::cerr);
  NoKeystrokes keys;
  core::NoOtherEvents events;
  NoViews views;
  Session session({prompts, clock, printer, keys, events, views},
                  {folder.Path(), hardware::UsbBackend::Absent, {}, nullptr});
  core::Workcell& cell = session.Cell();
  core::RecordingProgress progress;
  const std::filesystem::path file = folder.File("part.txt");
  std::ofstream(file) << "N1 G01 X10.00 Y5.00 ;cut\n";

  // No machine yet: nothing to import into.
  EXPECT_EQ(ImportIntoCncWindow(session, 0, {file.string(), {}, {}}, progress).Message,
            "No CNC program window to import into");

  cell.OperatingLevel = 1;
  cell.NewCell();
  cell.PendingAddress = 0;
  int entry = -1;
  ASSERT_TRUE(cell.InstallDevice(core::kind::kQuarnMill, entry));
  auto& window = dynamic_cast<cnc::CncProgramEditor&>(*cell.CncWindows[0]);
  EXPECT_EQ(window.TransferArea(), &session.TransferArea());
  const imports::ImportOutcome out = ImportIntoCncWindow(session, 0, {file.string(), {}, {}}, progress);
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

}  // namespace
}  // namespace teska::session
