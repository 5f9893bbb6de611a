/*
 * Drives the statement entry dialog's model against a bare workcell. Each test adds devices and
 * sub-devices through the fixture and builds a StatementEntry for one statement, passing a line to
 * edit or null for a new one. It then fills boxes or list picks and calls Open or Accept with
 * scripted prompts. Every error message a test provokes is queued with prompts.Expect before the
 * call that shows it. Results are read back as box texts, stored fields, rendered text and the box
 * left holding focus.
 */
#include "language/StatementEntry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/DeviceKinds.h"
#include "core/Workcell.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"

using namespace teska;
using namespace teska::language;
using teska::testing::ScriptedPrompts;

namespace {

namespace kind = core::kind;
namespace subkind = core::subkind;

class StatementEntryTest : public ::testing::Test {
 protected:
  // Device indexes follow the order of calls. A workcell whose only device has kind 0 holds an
  // unused slot, and the first call fills it, so the first device added gets index 0 and later
  // ones 1, 2 and so on. The robot list's Values {0, 2} in the editing test rely on this.
  void AddDevice(std::int16_t deviceKind, std::string name) {
    core::DeviceEntry entry;
    entry.Kind = deviceKind;
    entry.Name = std::move(name);
    if (cell.Devices.size() == 1 && cell.Devices[0].Kind == 0) {
      cell.Devices[0] = entry;
    } else {
      cell.Devices.push_back(entry);
    }
  }
  // Sub-devices are also numbered by call order. connDevice is stored in the chosen ConnDevice
  // slot; the defaults leave the unconnected height gauge of the gauge test with the range 0 To 0.
  void AddSubDevice(std::int16_t subKind, int connDevice = 0, int slot = 0) {
    core::SubDevice sub;
    sub.Kind = subKind;
    sub.ConnDevice[static_cast<std::size_t>(slot)] = static_cast<std::int16_t>(connDevice);
    cell.SubDevices.push_back(sub);
  }
  // Fills the boxes and accepts; true when every check passed.
  bool Accept(StatementEntry& entry, const std::vector<std::string>& boxes) {
    // Boxes are set by position, so boxes past the vector keep what the constructor or an earlier
    // Accept left there. List picks are not touched and must be set on the entry first.
    for (std::size_t k = 0; k < boxes.size(); ++k) entry.SetBox(static_cast<int>(k), boxes[k]);
    return entry.Accept(prompts);
  }

  core::Workcell cell;
  ScriptedPrompts prompts;
};

// One Accept attempt. FailingBox is the box that must hold focus after a failed check; it is not
// checked when Message is empty.
struct CheckCase {
  Stmt Statement;
  std::vector<std::string> Boxes;
  std::string Message;  // empty: accepted
  int FailingBox;
};

}  // namespace

// Labels are the template's word groups, and a box is shown only for a field the template has.
// Wait has one field, so box 1 stays hidden. A list field's width sample comes from its items, not
// from a run of 8s.
TEST_F(StatementEntryTest, LayoutComesFromTheTemplate) {
  StatementEntry wait(cell, Stmt::Wait, nullptr);
  EXPECT_EQ(wait.Label(0), "WAIT");
  EXPECT_EQ(wait.Label(1), " SECONDS");
  EXPECT_EQ(wait.Label(2), "");
  EXPECT_TRUE(wait.BoxShown(0));
  EXPECT_FALSE(wait.BoxShown(1));
  EXPECT_EQ(wait.BoxWidthSample(0), "8888") << "numeric code 3: code + 1 digits";

  StatementEntry log(cell, Stmt::StartLogFile, nullptr);
  EXPECT_EQ(log.BoxWidthSample(0), std::string(13, '8')) << "text field <a12> is code 112: 13 digits";

  StatementEntry ifCounter(cell, Stmt::IfCounter, nullptr);
  const EntryList* relation = ifCounter.ListAt(1);
  ASSERT_NE(relation, nullptr);
  EXPECT_EQ(relation->Items, (std::vector<std::string>{"EQUALS", "<", ">"}));
  EXPECT_EQ(relation->Selected, 0);
  EXPECT_EQ(ifCounter.BoxWidthSample(1), "EQUALS");
  EXPECT_EQ(ifCounter.ListAt(0), nullptr);

  StatementEntry logValue(cell, Stmt::Log, nullptr);
  ASSERT_NE(logValue.ListAt(0), nullptr) << "LOg's list replaces box 0";
  EXPECT_EQ(logValue.ListAt(0)->Items.back(), "Analog Sensor");
  EXPECT_EQ(logValue.BoxWidthSample(0), "Digital Sensor");

  StatementEntry trace(cell, Stmt::Trace, nullptr);
  ASSERT_NE(trace.ListAt(0), nullptr);
  EXPECT_EQ(trace.ListAt(0)->Items, (std::vector<std::string>{"OFF", "ON"}));
  StatementEntry waitFlag(cell, Stmt::WaitUntilFlag, nullptr);
  ASSERT_NE(waitFlag.ListAt(1), nullptr);
  EXPECT_EQ(waitFlag.ListAt(1)->Items, (std::vector<std::string>{"RESET", "SET"}));
}

// Editing fills numeric boxes with the stored text. A list field's stored number selects that
// entry: field 2 = "2" picks the third relation, ">". A device field's stored index is looked up
// in the list's Values, so device 2 lands on list position 1, because the mill at index 1 is not a
// robot.
TEST_F(StatementEntryTest, EditingPrefillsBoxesAndSelectsListEntries) {
  AddDevice(kind::kCorvin, "CORVIN");
  AddDevice(kind::kQuarnMill, "QUARN MILL");
  AddDevice(kind::kOsprane, "OSPRANE");
  StatementLine line;
  line.Statement = StatementIndex(Stmt::IfCounter);
  line.Field1 = "5";
  line.Field2 = "2";
  line.Field3 = "7";
  line.Field4 = "20";
  StatementEntry entry(cell, Stmt::IfCounter, &line);
  EXPECT_TRUE(entry.Editing());
  EXPECT_EQ(entry.Box(0), "5");
  EXPECT_EQ(entry.Box(3), "20");
  EXPECT_EQ(entry.ListAt(1)->SelectedText(), ">");

  StatementLine move;
  move.Statement = StatementIndex(Stmt::Move);
  move.Field1 = "2";
  StatementEntry moveEntry(cell, Stmt::Move, &move);
  const EntryList& robots = moveEntry.DeviceList();
  EXPECT_EQ(robots.Items, (std::vector<std::string>{"CORVIN", "OSPRANE"})) << "robots only";
  EXPECT_EQ(robots.Values, (std::vector<int>{0, 2})) << "entries stand for device indexes";
  EXPECT_EQ(robots.SelectedText(), "OSPRANE");
}

TEST_F(StatementEntryTest, ChecksGiveTheirMessagesAndKeepTheFailingBox) {
  AddDevice(kind::kCorvin, "CORVIN");
  AddDevice(kind::kOsprane, "OSPRANE");
  AddDevice(kind::kKelvarn1, "KELVARN I EC");
  AddDevice(kind::kQuarnMill, "QUARN MILL");
  AddSubDevice(subkind::kConveyor);
  AddSubDevice(subkind::kConveyor);
  // CORVIN is device 0, OSPRANE 1, KELVARN I EC 2 and QUARN MILL 3, and two conveyors make the
  // conveyor range 1 To 2. The IfAxis limits depend on the device: device 0 allows axes 0 To 5 and
  // limits up to 255, device 1 limits up to 9950, device 2 axes 1 To 5, and device 3 is not
  // listed. A second limit's range starts at the first, as For's upper bound does (10 To 32767).
  const std::vector<CheckCase> cases = {
      {Stmt::Wait, {"100"}, "Range 0 To 99", 0},
      {Stmt::Wait, {"abc"}, "Must Be Numeric", 0},
      {Stmt::Wait, {" 5 "}, "", 0},
      {Stmt::For, {"i", "10", "5"}, "Range 10 To 32767", 2},
      {Stmt::For, {"ij", "1", "5"}, "Must Be A-Z", 0},
      {Stmt::For, {"7", "1", "5"}, "Must Be A-Z", 0},
      {Stmt::Next, {"", ""}, "Must Be A-Z", 0},
      {Stmt::JogX, {"3", "-201"}, "Range -200 To 200", 1},
      {Stmt::JogZ, {"3", "75"}, "", 0},
      {Stmt::WriteToRs232, {"5", "x"}, "Range 1 To 4", 0},
      {Stmt::WriteToRs232, {"4", ""}, "Must Give Name", 1},
      {Stmt::MoveConveyor, {"3", "10"}, "Range 1 To 2", 0},
      {Stmt::MoveConveyor, {"2", "10001"}, "Range 0 To 10000", 1},
      {Stmt::GotoSubroutine, {"  "}, "Must Give Name", 0},
      {Stmt::SetFlag, {"0"}, "Range 1 To 99", 0},
      {Stmt::Counter, {"5", "", "40000"}, "Range -32768 To 32767", 2},
      {Stmt::IfCounter, {"100"}, "Range 1 To 99", 0},
      {Stmt::SetOutput, {"0", "17"}, "Range 1 To 16", 1},
      {Stmt::CopyCounter, {"1", "100"}, "Range 1 To 99", 1},
      {Stmt::StartLogFile, {"log.xls", "1025"}, "Range 1 To 1024", 1},
      {Stmt::Log, {"", "99", "2"}, "Range 3 To 1024", 2},
      {Stmt::LogFeedback, {"0", "1"}, "Range 3 To 1024", 1},
      {Stmt::Move, {"3", "p1"}, "Command Not Valid For This Device", 0},
      {Stmt::Move, {"0", ""}, "Must Give Name", 1},
      {Stmt::IfAxis, {"0", "6"}, "Range 0 To 5", 1},
      {Stmt::IfAxis, {"0", "1", "256"}, "Range 0 To 255", 2},
      {Stmt::IfAxis, {"1", "2", "0", "9951"}, "Range 0 To 9950", 3},
      {Stmt::IfAxis, {"1", "2", "100", "50"}, "Range 100 To 9950", 3},
      {Stmt::IfAxis, {"2", "0"}, "Range 1 To 5", 1},
      {Stmt::IfAxis, {"2", "3", "0", "1250"}, "", 0},
      {Stmt::IfAxis, {"3", "1"}, "Command Not Valid For This Device", 0},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "statement " << StatementIndex(c.Statement) << " box0 '" << c.Boxes[0] << "'");
    StatementEntry entry(cell, c.Statement, nullptr);
    // Lists keep their first entry: replace the device list's pick by box 0's device.
    if (entry.DeviceList().Shown && !c.Boxes.empty()) {
      const auto& values = entry.DeviceList().Values;
      // Any statement that shows a device list must give a number in box 0. A number missing from
      // Values, such as the mill (3) for Move, sets Selected to -1, and that produces the Command
      // Not Valid cases.
      const auto it = std::find(values.begin(), values.end(), std::stoi(c.Boxes[0]));
      entry.DeviceList().Selected = it == values.end() ? -1 : static_cast<int>(it - values.begin());
    }
    // Only failing cases queue a message; accepted ones expect no prompt at all.
    if (!c.Message.empty()) prompts.Expect(c.Message);
    EXPECT_EQ(Accept(entry, c.Boxes), c.Message.empty());
    if (!c.Message.empty()) {
      EXPECT_EQ(entry.FocusBox(), c.FailingBox);
      EXPECT_EQ(prompts.LastHelpTopic(), StatementIndex(c.Statement))
          << "the error window's help is the statement's topic";
    }
  }
  // Done holds only when every queued message has been shown.
  EXPECT_TRUE(prompts.Done());
}

TEST_F(StatementEntryTest, AcceptingNormalisesBoxesAndRenders) {
  AddDevice(kind::kCorvin, "CORVIN");
  StatementEntry flag(cell, Stmt::IfFlag, nullptr);
  // Position 1 of the on/off list is SET. The field stores the position as text ("1"), while the
  // rendered text shows the item, and " 10 " is trimmed to 10.
  flag.OnOffList().Selected = 1;
  ASSERT_TRUE(Accept(flag, {"3", "", " 10 "}));
  EXPECT_EQ(flag.Text().substr(0, 29), "IF FLAG 3 IS SET THEN GOTO 10");
  EXPECT_EQ(flag.Fields(), (std::array<std::string, 5>{"3", "1", "10", "", ""}));

  StatementEntry print(cell, Stmt::Print, nullptr);
  ASSERT_TRUE(Accept(print, {"   "}));
  EXPECT_EQ(print.Fields()[0], ".");

  StatementEntry configure(cell, Stmt::ConfigureRs232, nullptr);
  ASSERT_TRUE(Accept(configure, {"2", ""}));
  EXPECT_EQ(configure.Fields()[1], "9600,N,8,1");

  StatementEntry move(cell, Stmt::Move, nullptr);
  // Box 0 is left empty, so the device list keeps its first robot. Field 2's "i" is upper-cased;
  // field 3's "I" then equals it and is cleared.
  ASSERT_TRUE(Accept(move, {"", "i", "I"}));
  EXPECT_EQ(move.Fields()[1], "I") << "a loop variable is upper-cased";
  EXPECT_EQ(move.Fields()[2], "") << "the same position twice is cleared";

  StatementEntry counter(cell, Stmt::Counter, nullptr);
  // Position 1 of the operation list renders as MINUS; the operand keeps its sign.
  counter.OperationList().Selected = 1;
  ASSERT_TRUE(Accept(counter, {"5", "", "-3"}));
  EXPECT_EQ(counter.Text().substr(0, 18), "COUNTER 5 MINUS -3");
  EXPECT_EQ(counter.Fields()[1], "1");

  StatementEntry message(cell, Stmt::DisplayMessage, nullptr);
  ASSERT_TRUE(Accept(message, {""}));
  EXPECT_EQ(message.Text().find_first_not_of(' '), std::string::npos) << "an empty message renders blank";
}

TEST_F(StatementEntryTest, GaugeLimitsUseTheGaugeRangeAndFormat) {
  AddDevice(kind::kCorvin, "CORVIN");
  AddDevice(kind::kOsprane, "OSPRANE");
  AddSubDevice(subkind::kDigitalWidthGauge);
  AddSubDevice(subkind::kAnalogWidthGauge, 1, 2);  // potentiometer on the Corvin: 0..255
  AddSubDevice(subkind::kAnalogHeightGauge);       // potentiometer not connected: range 0
  AddSubDevice(subkind::kAnalogSensor, 2, 0);      // on the Osprane: 0..4095

  // Sub-device numbers count within a gauge class. Width gauge 1 is the digital gauge and width
  // gauge 2 the analog one, while height gauge 1 and sensor 1 are the only ones of their kinds.
  // Digital limits are stored with one decimal (40.25 becomes 40.3), analog limits as whole
  // numbers (12.4 becomes 12).
  StatementEntry digital(cell, Stmt::IfWidthGauge, nullptr);
  ASSERT_TRUE(Accept(digital, {"1", "12", "40.25"}));
  EXPECT_EQ(digital.Fields()[1], "12.0");
  EXPECT_EQ(digital.Fields()[2], "40.3");

  StatementEntry analog(cell, Stmt::IfWidthGauge, nullptr);
  prompts.Expect("Range 12 To 255");
  // The upper limit's range starts at the lower limit just typed (12). The failed Accept leaves
  // the entry usable for a second try.
  EXPECT_FALSE(Accept(analog, {"2", "12", "256"}));
  ASSERT_TRUE(Accept(analog, {"2", "12.4", "200"}));
  EXPECT_EQ(analog.Fields()[1], "12");

  StatementEntry tooLong(cell, Stmt::IfWidthGauge, nullptr);
  prompts.Expect("Range 0 To 95");
  EXPECT_FALSE(Accept(tooLong, {"1", "96", "96"}));

  StatementEntry height(cell, Stmt::IfHeightGauge, nullptr);
  prompts.Expect("Range 0 To 0");
  EXPECT_FALSE(Accept(height, {"1", "1", "1"}));

  StatementEntry sensor(cell, Stmt::IfAnalogSensor, nullptr);
  prompts.Expect("Range 100 To 4095");
  EXPECT_FALSE(Accept(sensor, {"1", "100", "99"}));
  EXPECT_TRUE(prompts.Done());
}

// Open first checks that the devices or sub-devices the statement needs exist, and cancels with a
// message when they don't. With exactly one choice it fills that choice in. It then accepts at
// once if no field is left, or shows the dialog with focus on the next box.
TEST_F(StatementEntryTest, OpeningAppliesTheSubDeviceAndDeviceRules) {
  StatementEntry noConveyor(cell, Stmt::StartConveyor, nullptr);
  prompts.Expect("No Conveyors Defined");
  EXPECT_EQ(noConveyor.Open(prompts), StatementEntry::Opening::Cancelled);
  StatementEntry noCnc(cell, Stmt::ContinueProgram, nullptr);
  prompts.Expect("No CNC Devices Defined");
  EXPECT_EQ(noCnc.Open(prompts), StatementEntry::Opening::Cancelled);
  StatementEntry noRobot(cell, Stmt::LogFeedback, nullptr);
  prompts.Expect("No Robots Defined");
  EXPECT_EQ(noRobot.Open(prompts), StatementEntry::Opening::Cancelled);
  StatementEntry noDevice(cell, Stmt::SetOutput, nullptr);
  prompts.Expect("No Devices");
  EXPECT_EQ(noDevice.Open(prompts), StatementEntry::Opening::Cancelled);

  AddSubDevice(subkind::kConveyor);
  AddDevice(kind::kQuarnLathe, "QUARN LATHE");
  StatementEntry start(cell, Stmt::StartConveyor, nullptr);
  EXPECT_EQ(start.Open(prompts), StatementEntry::Opening::AcceptedAtOnce);
  EXPECT_EQ(start.Fields()[0], "1");
  StatementEntry move(cell, Stmt::MoveConveyor, nullptr);
  EXPECT_EQ(move.Open(prompts), StatementEntry::Opening::ShowDialog);
  EXPECT_EQ(move.Box(0), "1");
  EXPECT_EQ(move.FocusBox(), 1);

  StatementEntry cont(cell, Stmt::ContinueProgram, nullptr);
  EXPECT_EQ(cont.Open(prompts), StatementEntry::Opening::AcceptedAtOnce) << "one CNC device";
  EXPECT_EQ(cont.Text().substr(0, 29), "CONTINUE QUARN LATHE PROGRAM ");
  StatementEntry ended(cell, Stmt::IfProgramEnded, nullptr);
  EXPECT_EQ(ended.Open(prompts), StatementEntry::Opening::ShowDialog) << "a second field to fill";

  AddDevice(kind::kQuarnMill, "QUARN MILL");
  StatementEntry two(cell, Stmt::ContinueProgram, nullptr);
  EXPECT_EQ(two.Open(prompts), StatementEntry::Opening::ShowDialog);
  EXPECT_EQ(two.DeviceList().Items.size(), 2U);

  StatementEntry ret(cell, Stmt::ReturnFromSubroutine, nullptr);
  EXPECT_EQ(ret.Open(prompts), StatementEntry::Opening::AcceptedAtOnce);
  EXPECT_EQ(ret.Text().substr(0, 23), "RETURN FROM SUBROUTINE ");
  EXPECT_TRUE(prompts.Done());
}

// The program name gets an extension chosen by the device (.NCL for the lathe, .NCM for the mill)
// and is upper-cased. The lookup on disk ignores case, so part1.ncl is found for PART1.NCL. A bare
// name is looked up in CurrentFolder.
TEST_F(StatementEntryTest, StartProgramBuildsTheFileNameAndFindsItWithoutCase) {
  const teska::testing::TempFolder temp;
  const std::filesystem::path& folder = temp.Path();
  std::ofstream(folder / "part1.ncl") << "x";
  std::ofstream(folder / "Drill.NCM") << "x";
  AddDevice(kind::kQuarnLathe, "QUARN LATHE");
  AddDevice(kind::kQuarnMill, "QUARN MILL");

  StatementEntry lathe(cell, Stmt::StartProgram, nullptr);
  lathe.CurrentFolder = folder;
  ASSERT_TRUE(Accept(lathe, {"", "part1"}));
  EXPECT_EQ(lathe.Fields()[1], (folder / "PART1.NCL").string());

  StatementEntry mill(cell, Stmt::StartProgram, nullptr);
  // CurrentFolder points to a folder that does not exist, so only the folder typed in the name can
  // find the file.
  mill.CurrentFolder = "/nowhere";
  mill.DeviceList().Selected = 1;
  ASSERT_TRUE(Accept(mill, {"", (folder / "drill").string()})) << "a name with a folder keeps it";
  EXPECT_EQ(mill.Fields()[1], (folder / "DRILL.NCM").string());

  StatementEntry missing(cell, Stmt::StartProgram, nullptr);
  missing.CurrentFolder = folder;
  prompts.Expect("File Not Found");
  EXPECT_FALSE(Accept(missing, {"", "part2"}));
  // A missing file keeps focus on the name box; the same entry then reports an empty name with its
  // own message.
  EXPECT_EQ(missing.FocusBox(), 1);
  prompts.Expect("Must Give Name");
  EXPECT_FALSE(Accept(missing, {"", ""}));
}
