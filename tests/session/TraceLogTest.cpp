// The execution trace: the line's format, the list that keeps at most 999
// entries (and loses a hundred when it cannot take more), the trace file and
// what its failures do: a full disk ends tracing, a refused write asks again
// or stops the file, any other error ends the run.
#include "session/TraceLog.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <sstream>

#include "core/Workcell.h"
#include "language/StatementTable.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"

using namespace teska;
using session::TraceFile;
using session::TraceLog;

namespace {

// A trace file that fails as it is told to, then takes every line.
class FakeFile : public TraceFile {
 public:
  Error Append(std::string_view line, std::string& message) override {
    if (!Failures.empty()) {
      const Error e = Failures.front();
      Failures.pop_front();
      message = e == Error::DiskFull ? "No space left on device" : "Permission denied";
      if (e == Error::Other) message = "Input/output error";
      return e;
    }
    Lines.emplace_back(line);
    return Error::None;
  }
  std::deque<Error> Failures;
  std::vector<std::string> Lines;
};

class TraceLogTest : public ::testing::Test {
 protected:
  TraceLogTest() : cell(core::WorkcellServices{&prompts}), trace(clock, file) {
    cell.Subroutines.resize(2);
    cell.Subroutines[0].Name = "Main";
    cell.Subroutines[1].Name = "ALongerNameThanSixteen";
    trace.SetCell(&cell);
    clock.SetToday({5, 3, 2026});
    clock.SetSecondsSinceMidnight(9 * 3600 + 7 * 60 + 2);
  }
  language::TraceResult Write(const std::string& text, int subroutine = 0, int statement = 0,
                              const std::string& field1 = {}) {
    return trace.Write({subroutine, 1, statement, field1, text});
  }

  teska::testing::ScriptedPrompts prompts;
  core::Workcell cell;
  core::FakeClock clock;
  FakeFile file;
  TraceLog trace;
};

}  // namespace

TEST_F(TraceLogTest, TheLineNamesTheDayTheTimeAndTheSubroutineInSixteenColumns) {
  EXPECT_EQ(session::TraceLineText({5, 3, 2026}, 9 * 3600 + 7 * 60 + 2, "Main", "WAit 5"),
            "5/3,09:07:02,Main             ,WAit 5");
  EXPECT_EQ(session::TraceLineText({25, 12, 2026}, 23 * 3600 + 59 * 60 + 59.9, "ALongerNameThanSixteen",
                                   "Set Flag 1"),
            "25/12,23:59:59,ALongerNameThanS ,Set Flag 1");
  // The gauges add their last reading after a tab.
  trace.GaugeReading = [](int gauge, bool width) -> std::optional<double> {
    return gauge == 2 && width ? 102.5 : 9999.0;
  };
  Write("If Width gauge 2 100 110 then", 1, static_cast<int>(language::Stmt::IfWidthGauge), "2");
  EXPECT_EQ(trace.Entries().back(),
            "5/3,09:07:02,ALongerNameThanS ,If Width gauge 2 100 110 then\t- Value 102.5");
  EXPECT_EQ(file.Lines, std::vector<std::string>(trace.Entries().begin(), trace.Entries().end()));
  // The first line loads the window.
  EXPECT_TRUE(trace.Loaded());
}

TEST_F(TraceLogTest, TheListKeepsAtMost999EntriesAndLosesAHundredWhenFull) {
  for (int n = 1; n <= 1005; ++n) Write("line " + std::to_string(n));
  ASSERT_EQ(trace.Entries().size(), 999U);
  EXPECT_NE(trace.Entries().front().find("line 7"), std::string::npos);
  EXPECT_EQ(file.Lines.size(), 1005U);  // the file keeps every line
  // A list that cannot take another entry loses its first hundred.
  trace.Clear();
  trace.SetListCapacity(150);
  for (int n = 1; n <= 151; ++n) Write("entry " + std::to_string(n));
  ASSERT_EQ(trace.Entries().size(), 51U);
  EXPECT_NE(trace.Entries().front().find("entry 101"), std::string::npos);
  EXPECT_EQ(trace.Dropped(), 100U);
}

TEST_F(TraceLogTest, FileFailuresEndTracingAskAgainOrEndTheRun) {
  // A full disk: tracing ends, the line is tried once more.
  file.Failures = {TraceFile::Error::DiskFull};
  prompts.Expect(std::string(session::kTraceDiskFull));
  EXPECT_EQ(Write("a"), language::TraceResult::TracingEnded);
  EXPECT_EQ(file.Lines.size(), 1U);
  // ... and when that fails too, the run ends with the error's text.
  file.Failures = {TraceFile::Error::DiskFull, TraceFile::Error::DiskFull};
  prompts.Expect(std::string(session::kTraceDiskFull)).Expect("No space left on device");
  EXPECT_EQ(Write("b"), language::TraceResult::EndRun);
  EXPECT_EQ(trace.Failure(), "No space left on device");
  // A refused write: Retry writes it; Cancel stops writing the file and says so.
  file.Failures = {TraceFile::Error::PermissionDenied};
  prompts.Expect("Permission denied", core::Answer::Retry);
  EXPECT_EQ(Write("c"), language::TraceResult::Written);
  EXPECT_EQ(file.Lines.back().substr(file.Lines.back().size() - 1), "c");
  file.Failures = {TraceFile::Error::PermissionDenied};
  prompts.Expect("Permission denied", core::Answer::Cancel)
      .Expect("The trace is no longer written to Teska3.trc");
  EXPECT_EQ(Write("d"), language::TraceResult::Written);
  const std::size_t written = file.Lines.size();
  EXPECT_EQ(Write("e"), language::TraceResult::Written);
  EXPECT_EQ(file.Lines.size(), written);
  EXPECT_EQ(trace.Entries().back().back(), 'e');  // the window goes on
  // Any other error ends the run.
  trace.Clear();
  file.Failures = {TraceFile::Error::Other};
  prompts.Expect("Input/output error");
  EXPECT_EQ(Write("f"), language::TraceResult::EndRun);
  EXPECT_TRUE(prompts.Done());
}

TEST_F(TraceLogTest, TheFileOnDiskTakesLinesWithCarriageReturnsAndSaysWhyItCannot) {
  teska::testing::TempFolder folder("teska-trace");
  session::TraceFileOnDisk disk(folder.File("Teska3.trc"));
  std::string message;
  ASSERT_EQ(disk.Append("one", message), TraceFile::Error::None);
  ASSERT_EQ(disk.Append("two", message), TraceFile::Error::None);
  std::ifstream in(folder.File("Teska3.trc"), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "one\r\ntwo\r\n");
  session::TraceFileOnDisk full("/dev/full");
  if (std::ifstream("/dev/full")) {
    EXPECT_EQ(full.Append("x", message), TraceFile::Error::DiskFull) << message;
  }
  session::TraceFileOnDisk nowhere(folder.File("no-such-folder/Teska3.trc"));
  EXPECT_EQ(nowhere.Append("x", message), TraceFile::Error::Other);
  EXPECT_FALSE(message.empty());
}
