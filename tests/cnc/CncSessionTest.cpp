// The CNC program window in the assembled program: the session hands every CNC
// window the shared transfer area and the printer, so the window commands the
// print dialog and the wizards send reach their sinks.
#include <gtest/gtest.h>

#include "cnc/CncProgramEditor.h"
#include "cnc/CncTransferArea.h"
#include "core/DeviceKinds.h"
#include "core/WindowCommands.h"
#include "session/SessionFixture.h"

using namespace teska;

namespace {

class CncSessionTest : public teska::testing::SessionTest {
 protected:
  cnc::CncProgramEditor& Window(int entry) {
    const auto slot = static_cast<std::size_t>(Cell().Devices.at(static_cast<std::size_t>(entry)).TableIndex);
    return dynamic_cast<cnc::CncProgramEditor&>(*Cell().CncWindows.at(slot));
  }
};

TEST_F(CncSessionTest, PrintAndTransferCommandsReachTheSessionsSinks) {
  Start("", hardware::UsbBackend::Absent);
  cnc::CncProgramEditor& mill = Window(Install(core::kind::kQuarnMill, 0));
  cnc::CncProgramEditor& other = Window(Install(core::kind::kQuarnMill, 1));
  mill.EnterCell(1, mill.ColumnCount(), "first");

  core::SendWindowCommand(mill, "Print");
  ASSERT_GE(m_printer.Lines.size(), 4u);
  EXPECT_EQ(m_printer.Lines[1], "QUARN MILL ");
  EXPECT_NE(m_printer.Lines[3].find("first"), std::string::npos);

  core::SendWindowCommand(mill, "Copy");
  EXPECT_EQ(&m_session->TransferArea(), mill.TransferArea());
  core::SendWindowCommand(other, "Get");
  EXPECT_EQ(other.Comment(1), "first");
  // The Edit menu's clipboard is shared by every window of the session too.
  mill.SetSelected(1, true);
  mill.Copy();
  EXPECT_TRUE(other.ClipboardHasBlocks());
}

}  // namespace
