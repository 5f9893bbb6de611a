#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "language/StatementTable.h"

using namespace teska::language;

namespace {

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
  for (int i = 1; i < kStatementCount; ++i) {
    SCOPED_TRACE(i);
    const std::string text(TemplateText(i));
    const StatementTemplate& entry = Table()[static_cast<std::size_t>(i)];

    std::string capitals;
    for (const char c : text)
      if (c >= 'A' && c <= 'Z') capitals += c;
    EXPECT_EQ(entry.Key, capitals.substr(0, 2));
    EXPECT_TRUE(keys.insert(entry.Key).second) << "duplicate key " << entry.Key;

    const std::regex field("<[^>]*>");
    std::vector<std::string> pieces;
    std::sregex_token_iterator it(text.begin(), text.end(), field, -1), end;
    for (; it != end; ++it) pieces.push_back(Upper(*it).substr(0, kWordGroupWidth));
    // A template ending in a field leaves no piece behind it: that group is empty.
    const auto fields = static_cast<std::size_t>(
        std::distance(std::sregex_iterator(text.begin(), text.end(), field), std::sregex_iterator()));
    pieces.resize(fields + 1);
    EXPECT_EQ(static_cast<std::size_t>(entry.FieldCount()), fields);
    for (std::size_t k = 0; k < kWordGroups; ++k) {
      EXPECT_EQ(entry.Words[k], k < pieces.size() ? pieces[k] : "") << "word group " << k;
      EXPECT_EQ(entry.FieldCodes[k] != 0, k < fields) << "field " << k;
    }
  }
  EXPECT_EQ(keys.size(), 62u);
}

TEST(StatementTableTest, SampleEntriesMatchHandParsedValues) {
  struct Case {
    int index;
    std::string key;
    std::array<std::string, 6> words;
    std::array<int, 6> codes;
  };
  const std::vector<Case> cases = {
      {0, "", {}, {}},
      {2, "WA", {"WAIT ", " SECONDS", "", "", "", ""}, {3, 0, 0, 0, 0, 0}},
      {33, "CO", {"COUNTER ", " ", " ", "", "", ""}, {3, 668, 3, 0, 0, 0}},
      {58, "SL", {"START LOG FILE TO ", "  ROW ", "", "", "", ""}, {112, 3, 0, 0, 0, 0}},
      {34, "IC", {"IF COUNTER ", " ", " ", " THEN GOTO ", "", ""}, {3, 669, 4, 108, 0, 0}},
      {5, "MO", {"MOVE ", " THROUGH POSITION ", " TO POSITION ", "", "", ""}, {666, 108, 108, 0, 0, 0}},
      {9, "JX", {"JOG ", " X AXIS ", " MM", "", "", ""}, {666, 7, 0, 0, 0, 0}},
      {23, "FO", {"FOR ", " = ", " TO ", "", "", ""}, {102, 6, 6, 0, 0, 0}},
      {43, "IA", {"IF ", " AXIS ", " IS BETWEEN ", " AND ", " THEN GOTO ", ""}, {666, 3, 5, 5, 108, 0}},
      {53, "TR", {"TRACE ", "", "", "", "", ""}, {667, 0, 0, 0, 0, 0}},
      {59, "LO", {"LOG ", " ", " TO COLUMN ", "", "", ""}, {669, 3, 3, 0, 0, 0}},
      {26, "RS", {"RETURN FROM SUBROUTINE", "", "", "", "", ""}, {}},
      // 31 characters: the group is cut to its 30-character width.
      {62, "CH", {"CALIBRATE DIGITAL HEIGHT GAUGE", "", "", "", "", ""}, {3, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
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
    const auto thenGoto = std::find_if(entry.Words.begin(), entry.Words.end(),
                                       [](const std::string& w) { return w.ends_with(" THEN GOTO "); });
    const int gotoField = GotoField(i);
    if (thenGoto == entry.Words.end()) {
      EXPECT_EQ(gotoField, 0);
    } else {
      EXPECT_EQ(gotoField, thenGoto - entry.Words.begin() + 1);
      EXPECT_EQ(gotoField, entry.FieldCount());
    }
  }
}

TEST(StatementTableTest, FindStatementMatchesKeysWithoutCase) {
  const std::vector<std::pair<std::string, int>> cases = {{"wa", 2},
                                                          {"Wa", 2},
                                                          {"WA", 2},
                                                          {"wA", 2},
                                                          {"wd", 1},
                                                          {"if", 47},
                                                          {"ch", 62},
                                                          {"el", 56},
                                                          {"WX", kStatementNotFound},
                                                          {"", kStatementNotFound},
                                                          {"W", kStatementNotFound},
                                                          {"WAI", kStatementNotFound},
                                                          {" WA", kStatementNotFound}};
  for (const auto& [typed, expected] : cases) EXPECT_EQ(FindStatement(Table(), typed), expected) << typed;
}

TEST(StatementTableTest, RenderStatementExamples) {
  struct Case {
    int statement;
    std::vector<std::string> values;
    std::vector<std::string> shown;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {2, {"5"}, {}, "WAIT 5 SECONDS     "},
      {47, {"3", "1", "10"}, {"", "SET", ""}, "IF FLAG 3 IS SET THEN GOTO 10   "},
      // No label: the IF opens a block and keeps THEN.
      {47, {"3", "1", ""}, {"", "SET", ""}, "IF FLAG 3 IS SET THEN   "},
      {33, {"5", "0", "3"}, {"", "PLUS", ""}, "COUNTER 5 PLUS 3   "},
      {34, {"1", "1", "4"}, {"", "<", ""}, "IF COUNTER 1 < 4 THEN  "},
      {26, {}, {}, "RETURN FROM SUBROUTINE      "},
      {56, {}, {}, "ELSE      "},
      {57, {}, {}, "END IF      "},
      {0, {}, {}, "      "},
      // Values are trimmed, not upper-cased; blanks inside the words are kept.
      {58, {" log.xls ", "2"}, {}, "START LOG FILE TO log.xls  ROW 2    "},
      // An empty field drops its words too; list fields show the list text.
      {5, {"0", "", "5"}, {"CORVIN 2", "", ""}, "MOVE CORVIN 2 TO POSITION 5   "},
      {53, {"1"}, {""}, "     "},
      // THEN survives only where the words are exactly THEN GOTO.
      {38, {"0", ""}, {"CORVIN", ""}, "IF CORVIN    "},
      {43,
       {"1", "2", "-10", "10", "L1"},
       {"OSPRANE", "", "", "", ""},
       "IF OSPRANE AXIS 2 IS BETWEEN -10 AND 10 THEN GOTO L1 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    EXPECT_EQ(RenderStatement(Table(), c.statement, c.values, c.shown), c.expected);
  }
}

namespace {

StatementLine MakeLine(int statement, std::vector<std::string> fields = {}) {
  StatementLine line;
  line.Statement = static_cast<std::int16_t>(statement);
  for (std::size_t n = 0; n < fields.size(); ++n) line.Field(static_cast<int>(n) + 1) = fields[n];
  return line;
}

std::vector<int> Indents(std::vector<StatementLine> lines) {
  ComputeIndents(lines);
  std::vector<int> out;
  for (const auto& line : lines) out.push_back(line.Indent);
  return out;
}

}  // namespace

TEST(StatementTableTest, ComputeIndentsFollowsBlocks) {
  const StatementLine ifBlock = MakeLine(47, {"3", "1", ""});
  const StatementLine ifGoto = MakeLine(47, {"3", "1", "10"});
  const StatementLine wait = MakeLine(2, {"1"});
  const StatementLine empty = MakeLine(0);
  const StatementLine elseLine = MakeLine(56), endIf = MakeLine(57);
  const StatementLine forLine = MakeLine(23, {"I", "1", "5"}), next = MakeLine(24, {"I"});
  struct Case {
    const char* name;
    std::vector<StatementLine> lines;
    std::vector<int> expected;
  };
  const std::vector<Case> cases = {
      {"if else end if", {ifBlock, wait, elseLine, wait, endIf, wait}, {0, 1, 0, 1, 0, 0}},
      {"if with a label opens nothing", {ifGoto, wait, empty}, {0, 0, 0}},
      {"else at depth 0", {elseLine, wait}, {0, 1}},
      {"surplus end if and next", {endIf, next, wait, forLine, next, next, wait}, {0, 0, 0, 0, 0, 0, 0}},
      {"nested for and if",
       {forLine, MakeLine(42, {"1", "0", ""}), wait, endIf, next, empty},
       {0, 1, 2, 1, 0, 0}},
      // Goto fields at other positions: IA uses Field5 (Field4 is a limit), IP Field2.
      {"IA with limits but no label", {MakeLine(43, {"0", "1", "2", "3", ""}), wait}, {0, 1}},
      {"IA with a label", {MakeLine(43, {"0", "1", "2", "3", "L"}), wait}, {0, 0}},
      {"IP with a label", {MakeLine(38, {"0", "L"}), wait}, {0, 0}},
      {"IP without a label", {MakeLine(38, {"0", ""}), wait}, {0, 1}},
      {"IS with limits but no label", {MakeLine(8, {"1", "0", "5", ""}), wait}, {0, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(Indents(c.lines), c.expected) << c.name;
}
