/*
 * Checks the parsed statement table against its template texts and against the tables built from
 * it. Keys and word groups are derived again by regular expression, and sample entries are
 * compared with hand-parsed values. Goto fields, field kinds and box kinds are cross-checked.
 * FindStatement, RenderStatement and ComputeIndents are run on worked examples. Every test reads
 * the one shared table through Table() and never changes it.
 */
#include "language/StatementTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <set>
#include <string>
#include <vector>

using namespace teska::language;

namespace {

// Upper-cases byte by byte; the cast to unsigned char keeps std::toupper defined for bytes above
// 127.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

const StatementTable& Table() { return Statements(); }

}  // namespace

// Keys and word groups are derived here a second way (regular expressions over
// the template texts) and must agree with the parsed table for every entry.
TEST(StatementTableTest, EveryEntryAgreesWithItsTemplateText) {
  std::set<std::string> keys;
  // Index 0 is the empty statement with an empty key, so the key and word checks start at 1.
  for (int i = 1; i < kStatementCount; ++i) {
    SCOPED_TRACE(i);
    const std::string text(TemplateText(i));
    const StatementTemplate& entry = Table()[static_cast<std::size_t>(i)];

    // The key is the first two capital letters in the template text. The text marks key letters by
    // case, which is why the word groups below are upper-cased before comparing.
    std::string capitals;
    for (const char c : text)
      if (c >= 'A' && c <= 'Z') capitals += c;
    EXPECT_EQ(entry.Key, capitals.substr(0, 2));
    EXPECT_TRUE(keys.insert(entry.Key).second) << "duplicate key " << entry.Key;

    const std::regex field("<[^>]*>");
    std::vector<std::string> pieces;
    std::sregex_token_iterator it(text.begin(), text.end(), field, -1), end;
    // Submatch -1 yields the text between fields; each piece is upper-cased and cut to the group
    // width, as the table does.
    for (; it != end; ++it) pieces.push_back(Upper(*it).substr(0, kWordGroupWidth));
    // A template ending in a field leaves no piece behind it: that group is empty.
    const auto fields = static_cast<std::size_t>(
        std::distance(std::sregex_iterator(text.begin(), text.end(), field), std::sregex_iterator()));
    pieces.resize(fields + 1);
    EXPECT_EQ(static_cast<std::size_t>(entry.FieldCount()), fields);
    for (std::size_t k = 0; k < kWordGroups; ++k) {
      EXPECT_EQ(entry.Words[k], k < pieces.size() ? pieces[k] : "") << "word group " << k;
      // Field codes must be nonzero exactly for the first FieldCount positions, so no gap may sit
      // between two fields.
      EXPECT_EQ(entry.FieldCodes[k] != 0, k < fields) << "field " << k;
    }
  }
  // With every key distinct, this fixes the number of non-empty statements at 62.
  EXPECT_EQ(keys.size(), 62u);
}

TEST(StatementTableTest, SampleEntriesMatchHandParsedValues) {
  struct Case {
    Stmt index;
    std::string key;
    std::array<std::string, 6> words;
    std::array<int, 6> codes;
  };
  // Codes are compared as raw template numbers. Array slots left out default to empty strings and
  // zeros, as in the Empty and ReturnFromSubroutine rows.
  const std::vector<Case> cases = {
      {Stmt::Empty, "", {}, {}},
      {Stmt::Wait, "WA", {"WAIT ", " SECONDS", "", "", "", ""}, {3, 0, 0, 0, 0, 0}},
      {Stmt::Counter, "CO", {"COUNTER ", " ", " ", "", "", ""}, {3, 668, 3, 0, 0, 0}},
      {Stmt::StartLogFile, "SL", {"START LOG FILE TO ", "  ROW ", "", "", "", ""}, {112, 3, 0, 0, 0, 0}},
      {Stmt::IfCounter, "IC", {"IF COUNTER ", " ", " ", " THEN GOTO ", "", ""}, {3, 669, 4, 108, 0, 0}},
      {Stmt::Move,
       "MO",
       {"MOVE ", " THROUGH POSITION ", " TO POSITION ", "", "", ""},
       {666, 108, 108, 0, 0, 0}},
      {Stmt::JogX, "JX", {"JOG ", " X AXIS ", " MM", "", "", ""}, {666, 7, 0, 0, 0, 0}},
      {Stmt::For, "FO", {"FOR ", " = ", " TO ", "", "", ""}, {102, 6, 6, 0, 0, 0}},
      {Stmt::IfAxis,
       "IA",
       {"IF ", " AXIS ", " IS BETWEEN ", " AND ", " THEN GOTO ", ""},
       {666, 3, 5, 5, 108, 0}},
      {Stmt::Trace, "TR", {"TRACE ", "", "", "", "", ""}, {667, 0, 0, 0, 0, 0}},
      {Stmt::Log, "LO", {"LOG ", " ", " TO COLUMN ", "", "", ""}, {669, 3, 3, 0, 0, 0}},
      {Stmt::ReturnFromSubroutine, "RS", {"RETURN FROM SUBROUTINE", "", "", "", "", ""}, {}},
      // 31 characters: the group is cut to its 30-character width.
      {Stmt::CalibrateHeightGauge,
       "CH",
       {"CALIBRATE DIGITAL HEIGHT GAUGE", "", "", "", "", ""},
       {3, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StatementIndex(c.index));
    const StatementTemplate& entry = Table()[static_cast<std::size_t>(c.index)];
    EXPECT_EQ(entry.Key, c.key);
    EXPECT_EQ(entry.Words, c.words);
    EXPECT_EQ(entry.FieldCodes, c.codes);
  }
}

// The IF table and the templates must tell the same story: the goto field is an
// IF statement's last field and its word group ends in THEN GOTO; no other
// statement has such a field.
TEST(StatementTableTest, GotoFieldsAreTheThenGotoFields) {
  for (int i = 0; i < kStatementCount; ++i) {
    SCOPED_TRACE(i);
    const StatementTemplate& entry = Table()[static_cast<std::size_t>(i)];
    // Word group k stands before field k+1. IfCounter's THEN GOTO group at index 3 therefore names
    // field 4, which must also be its last field. A statement with no such group must report 0.
    const auto thenGoto = std::find_if(entry.Words.begin(), entry.Words.end(),
                                       [](const std::string& w) { return w.ends_with(" THEN GOTO "); });
    const int gotoField = GotoField(ToStmt(i));
    if (thenGoto == entry.Words.end()) {
      EXPECT_EQ(gotoField, 0);
    } else {
      EXPECT_EQ(gotoField, thenGoto - entry.Words.begin() + 1);
      EXPECT_EQ(gotoField, entry.FieldCount());
    }
  }
}

namespace {

// What kind of box or list the template must give a field of this kind.
enum class Box { None, Numeric, Text, DeviceList, OnOffList, OperationList, RelationList };

// With no default, compilers that check switch coverage report any FieldKind missing here; the
// trailing return covers values outside the enumerators.
Box BoxFor(FieldKind kind) {
  switch (kind) {
    case FieldKind::None: return Box::None;
    case FieldKind::Number:
    case FieldKind::Operand:
    case FieldKind::LoopBound:
    case FieldKind::Axis:
    case FieldKind::Flag:
    case FieldKind::Counter:
    case FieldKind::Port:
    case FieldKind::DigitalSensor:
    case FieldKind::AnalogSensor:
    case FieldKind::Conveyor:
    case FieldKind::IndexTable:
    case FieldKind::Dispenser:
    case FieldKind::WidthGauge:
    case FieldKind::HeightGauge: return Box::Numeric;
    case FieldKind::Text:
    case FieldKind::SerialText:
    case FieldKind::SerialSettings:
    case FieldKind::LogTopic:
    case FieldKind::ProgramFile:
    case FieldKind::LoopLetter:
    case FieldKind::Label:
    case FieldKind::IfLabel:
    case FieldKind::Subroutine:
    case FieldKind::Position: return Box::Text;
    case FieldKind::Robot:
    case FieldKind::CncMachine:
    case FieldKind::Device: return Box::DeviceList;
    case FieldKind::OnOff:
    case FieldKind::SetReset: return Box::OnOffList;
    case FieldKind::Operation: return Box::OperationList;
    case FieldKind::Comparison:
    case FieldKind::LogSource: return Box::RelationList;
  }
  return Box::None;
}

// Classifies a raw template code. 0 means no field, and a code in no class also gives None, so the
// comparison fails against any kind that maps to a real box.
Box BoxFor(int code) {
  if (code == 0) return Box::None;
  if (IsNumericField(code)) return Box::Numeric;
  if (IsTextField(code)) return Box::Text;
  if (code == kFieldDevice) return Box::DeviceList;
  if (code == kFieldOnOff) return Box::OnOffList;
  if (code == kFieldOperation) return Box::OperationList;
  if (code == kFieldRelation) return Box::RelationList;
  return Box::None;
}

}  // namespace

// The field table and the templates must describe the same fields: as many,
// each of the box or list the template gives it, a range only on a number,
// and device and sub-device fields in field 1, where the entry dialog puts
// their list and fills in a single sub-device.
TEST(StatementTableTest, FieldTableAgreesWithTheTemplates) {
  for (int i = 0; i < kStatementCount; ++i) {
    SCOPED_TRACE(TemplateText(i));
    const StatementTemplate& entry = Table()[static_cast<std::size_t>(i)];
    const StatementInfo& info = Describe(ToStmt(i));
    EXPECT_EQ(info.FieldCount(), entry.FieldCount());
    // Every one of the kMaxFields positions is compared, so positions past the last field must be
    // None on both sides.
    for (int n = 1; n <= kMaxFields; ++n) {
      SCOPED_TRACE(n);
      const FieldInfo& field = info.Fields[static_cast<std::size_t>(n - 1)];
      EXPECT_EQ(BoxFor(field.Kind), BoxFor(entry.FieldCodes[static_cast<std::size_t>(n - 1)]));
      if (field.HasRange()) {
        EXPECT_EQ(BoxFor(field.Kind), Box::Numeric);
      }
      const bool firstOnly = BoxFor(field.Kind) == Box::DeviceList ||
                             field.Kind == FieldKind::DigitalSensor ||
                             field.Kind == FieldKind::AnalogSensor || field.Kind == FieldKind::Conveyor ||
                             field.Kind == FieldKind::IndexTable || field.Kind == FieldKind::Dispenser ||
                             field.Kind == FieldKind::WidthGauge || field.Kind == FieldKind::HeightGauge;
      if (firstOnly) {
        EXPECT_EQ(n, 1);
      }
    }
  }
  // Describe also answers for indexes outside the table: both give an entry that does not run, and
  // -1 gives one with no fields.
  EXPECT_FALSE(Describe(ToStmt(kStatementCount)).Runs);
  EXPECT_FALSE(Describe(ToStmt(-1)).Runs);
  EXPECT_EQ(Describe(ToStmt(-1)).FieldCount(), 0);
}

TEST(StatementTableTest, FindStatementMatchesKeysWithoutCase) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"wa", StatementIndex(Stmt::Wait)},
      {"Wa", StatementIndex(Stmt::Wait)},
      {"WA", StatementIndex(Stmt::Wait)},
      {"wA", StatementIndex(Stmt::Wait)},
      {"wd", StatementIndex(Stmt::WaitUntilDigitalSensor)},
      {"if", StatementIndex(Stmt::IfFlag)},
      {"ch", StatementIndex(Stmt::CalibrateHeightGauge)},
      {"el", StatementIndex(Stmt::Else)},
      {"WX", kStatementNotFound},
      {"", kStatementNotFound},
      {"W", kStatementNotFound},
      {"WAI", kStatementNotFound},
      {" WA", kStatementNotFound}};
  // Only an exact two-character match counts. Case is folded, but a third letter, a single letter,
  // an empty string or a leading blank gives kStatementNotFound. "if" finds IfFlag, the statement
  // keyed IF.
  for (const auto& [typed, expected] : cases) EXPECT_EQ(FindStatement(Table(), typed), expected) << typed;
}

TEST(StatementTableTest, RenderStatementExamples) {
  struct Case {
    Stmt statement;
    std::vector<std::string> values;
    std::vector<std::string> shown;
    std::string expected;
  };
  // values are the stored fields and shown the list texts displayed in their place. Each expected
  // string includes its trailing blanks, which are compared exactly.
  const std::vector<Case> cases = {
      {Stmt::Wait, {"5"}, {}, "WAIT 5 SECONDS     "},
      {Stmt::IfFlag, {"3", "1", "10"}, {"", "SET", ""}, "IF FLAG 3 IS SET THEN GOTO 10   "},
      // No label: the IF opens a block and keeps THEN.
      {Stmt::IfFlag, {"3", "1", ""}, {"", "SET", ""}, "IF FLAG 3 IS SET THEN   "},
      {Stmt::Counter, {"5", "0", "3"}, {"", "PLUS", ""}, "COUNTER 5 PLUS 3   "},
      {Stmt::IfCounter, {"1", "1", "4"}, {"", "<", ""}, "IF COUNTER 1 < 4 THEN  "},
      {Stmt::ReturnFromSubroutine, {}, {}, "RETURN FROM SUBROUTINE      "},
      {Stmt::Else, {}, {}, "ELSE      "},
      {Stmt::EndIf, {}, {}, "END IF      "},
      {Stmt::Empty, {}, {}, "      "},
      // Values are trimmed, not upper-cased; blanks inside the words are kept.
      {Stmt::StartLogFile, {" log.xls ", "2"}, {}, "START LOG FILE TO log.xls  ROW 2    "},
      // An empty field drops its words too; list fields show the list text.
      {Stmt::Move, {"0", "", "5"}, {"CORVIN 2", "", ""}, "MOVE CORVIN 2 TO POSITION 5   "},
      {Stmt::Trace, {"1"}, {""}, "     "},
      // THEN survives only where the words are exactly THEN GOTO.
      {Stmt::IfProgramPaused, {"0", ""}, {"CORVIN", ""}, "IF CORVIN    "},
      {Stmt::IfAxis,
       {"1", "2", "-10", "10", "L1"},
       {"OSPRANE", "", "", "", ""},
       "IF OSPRANE AXIS 2 IS BETWEEN -10 AND 10 THEN GOTO L1 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StatementIndex(c.statement));
    EXPECT_EQ(RenderStatement(Table(), StatementIndex(c.statement), c.values, c.shown), c.expected);
  }
}

namespace {

// Sets only the statement index and fields, the only parts the indent cases vary.
StatementLine MakeLine(Stmt statement, std::vector<std::string> fields = {}) {
  StatementLine line;
  line.Statement = StatementIndex(statement);
  for (std::size_t n = 0; n < fields.size(); ++n) line.Field(static_cast<int>(n) + 1) = fields[n];
  return line;
}

// Takes the lines by value, so ComputeIndents writes Indent on a copy; the result lists the
// indents in line order.
std::vector<int> Indents(std::vector<StatementLine> lines) {
  ComputeIndents(lines);
  std::vector<int> out;
  for (const auto& line : lines) out.push_back(line.Indent);
  return out;
}

}  // namespace

TEST(StatementTableTest, ComputeIndentsFollowsBlocks) {
  const StatementLine ifBlock = MakeLine(Stmt::IfFlag, {"3", "1", ""});
  const StatementLine ifGoto = MakeLine(Stmt::IfFlag, {"3", "1", "10"});
  const StatementLine wait = MakeLine(Stmt::Wait, {"1"});
  const StatementLine empty = MakeLine(Stmt::Empty);
  const StatementLine elseLine = MakeLine(Stmt::Else), endIf = MakeLine(Stmt::EndIf);
  const StatementLine forLine = MakeLine(Stmt::For, {"I", "1", "5"}), next = MakeLine(Stmt::Next, {"I"});
  struct Case {
    const char* name;
    std::vector<StatementLine> lines;
    std::vector<int> expected;
  };
  // An IF without a goto label opens a block. ELSE and END IF sit at the IF's depth, a surplus END
  // IF or NEXT leaves the depth at 0, and an ELSE with no IF still indents what follows. In the
  // nested case FOR goes from 0 to 1, the IF at 1 opens 2, END IF returns to 1 and NEXT to 0.
  const std::vector<Case> cases = {
      {"if else end if", {ifBlock, wait, elseLine, wait, endIf, wait}, {0, 1, 0, 1, 0, 0}},
      {"if with a label opens nothing", {ifGoto, wait, empty}, {0, 0, 0}},
      {"else at depth 0", {elseLine, wait}, {0, 1}},
      {"surplus end if and next", {endIf, next, wait, forLine, next, next, wait}, {0, 0, 0, 0, 0, 0, 0}},
      {"nested for and if",
       {forLine, MakeLine(Stmt::IfDigitalSensor, {"1", "0", ""}), wait, endIf, next, empty},
       {0, 1, 2, 1, 0, 0}},
      // Goto fields at other positions: IA uses Field5 (Field4 is a limit), IP Field2.
      {"IA with limits but no label", {MakeLine(Stmt::IfAxis, {"0", "1", "2", "3", ""}), wait}, {0, 1}},
      {"IA with a label", {MakeLine(Stmt::IfAxis, {"0", "1", "2", "3", "L"}), wait}, {0, 0}},
      {"IP with a label", {MakeLine(Stmt::IfProgramPaused, {"0", "L"}), wait}, {0, 0}},
      {"IP without a label", {MakeLine(Stmt::IfProgramPaused, {"0", ""}), wait}, {0, 1}},
      {"IS with limits but no label", {MakeLine(Stmt::IfAnalogSensor, {"1", "0", "5", ""}), wait}, {0, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(Indents(c.lines), c.expected) << c.name;
}
