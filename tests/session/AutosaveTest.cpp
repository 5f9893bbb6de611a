// The recovery copy of unsaved changes: written once the changes are a minute
// old, found again after the program was killed (SIGKILL) and recovered as a
// modified project under its own name; kept for later or discarded when not
// wanted; removed once the project has no unsaved changes.
#include "session/Autosave.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "language/SubroutineEditor.h"
#include "session/SessionFixture.h"

using namespace teska;
using language::Stmt;
using teska::testing::Line;

namespace {

class AutosaveTest : public teska::testing::SessionTest {
 protected:
  std::string FirstLineOfMain() {
    const auto& main = dynamic_cast<language::SubroutineEditor&>(*Cell().SubroutineWindows[0]);
    return main.Lines().front().Text;
  }
  // Edits the project and lets the copy be written (the session's clock moves
  // 10 ms at every look).
  void EditAndWaitForTheCopy() {
    Cell().ProjectFileName = m_folder.File("part.tsk").string();
    SetMain({Line(Stmt::Remark, {"edited after the last save"}, "REMARK edited after the last save")});
    Cell().ProjectModified = true;
    for (int i = 0; i < 20000 && !std::filesystem::exists(m_session->Recovery().CopyPath()); ++i)
      m_session->Recovery().Tick();
  }
};

}  // namespace

TEST_F(AutosaveTest, AKilledProgramsChangesAreOfferedAgainAndRecovered) {
  Start("", hardware::UsbBackend::Absent);
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    EditAndWaitForTheCopy();
    raise(SIGKILL);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  // The next start finds the copy.
  Start("", hardware::UsbBackend::Absent);
  const auto found = m_session->Recovery().Pending();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Project, m_folder.File("part.tsk").string());
  EXPECT_EQ(session::Autosave::Question(*found).rfind(
                "Recover the unsaved changes of " + found->Project + " from ", 0),
            0U);
  EXPECT_NE(FirstLineOfMain(), "REMARK edited after the last save");
  ASSERT_TRUE(m_session->Recovery().Recover());
  EXPECT_EQ(FirstLineOfMain(), "REMARK edited after the last save");
  EXPECT_TRUE(Cell().ProjectModified);
  EXPECT_EQ(Cell().ProjectFileName, m_folder.File("part.tsk").string());
  EXPECT_FALSE(std::filesystem::exists(m_folder.File("part.tsk"))) << "the user's file is never written";

  // Saved: no unsaved changes, no copy.
  Cell().ProjectModified = false;
  m_session->Recovery().Tick();
  EXPECT_FALSE(std::filesystem::exists(m_session->Recovery().CopyPath()));
  EXPECT_FALSE(m_session->Recovery().Pending());
}

TEST_F(AutosaveTest, ACopyKeptForLaterIsOfferedAgainUntilDiscarded) {
  Start("", hardware::UsbBackend::Absent);
  EditAndWaitForTheCopy();
  ASSERT_TRUE(std::filesystem::exists(m_session->Recovery().CopyPath()));
  EXPECT_FALSE(m_session->Recovery().Pending()) << "its own copy is no leftover";
  // The program ends without its normal end: the copy stays.
  Start("", hardware::UsbBackend::Absent);
  ASSERT_TRUE(m_session->Recovery().Pending());
  m_session->Recovery().KeepForLater();
  // New changes of this program do not replace the kept copy.
  EditAndWaitForTheCopy();
  ASSERT_TRUE(m_session->Recovery().Pending());
  m_session->Recovery().Discard();
  Start("", hardware::UsbBackend::Absent);
  ASSERT_TRUE(m_session->Recovery().Pending()) << "offered again";
  m_session->Recovery().DiscardPending();
  EXPECT_FALSE(m_session->Recovery().Pending());
}

TEST_F(AutosaveTest, ACopyIsNeverLeftWithoutItsNote) {
  Start("", hardware::UsbBackend::Absent);
  // The note cannot be written, time after time: a folder stands in its way.
  const auto note = m_session->Recovery().CopyPath().parent_path() / session::Autosave::kNoteName;
  std::filesystem::create_directory(note);
  Cell().ProjectFileName = m_folder.File("part.tsk").string();
  Cell().ProjectModified = true;
  for (int i = 0; i < 20000; ++i) m_session->Recovery().Tick();
  EXPECT_FALSE(std::filesystem::exists(m_session->Recovery().CopyPath()))
      << "a copy without its note would come back nameless";
  std::filesystem::remove(note);
  m_session->Recovery().Tick();
  for (int i = 0; i < 20000 && !std::filesystem::exists(m_session->Recovery().CopyPath()); ++i)
    m_session->Recovery().Tick();
  Start("", hardware::UsbBackend::Absent);
  const auto found = m_session->Recovery().Pending();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Project, m_folder.File("part.tsk").string());
}
