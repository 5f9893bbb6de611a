/*
 * Tests the Teska cue card. The rows built from the statement table are compared with a golden
 * text file and checked for their pattern of headings, blank rows and statement rows. They are
 * also checked to take their keys from whichever table is passed in. The card window built on
 * those rows is then checked for how its current row selects a help topic.
 */
#include "language/TeskaCueCard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

using namespace teska;
using namespace teska::language;

namespace {

// Writes one line per row: its 1-based number, a tab, the code, a tab and the description.
// HelpTopic is not written, so the golden file covers only what the card shows.
std::string CardText(const std::vector<core::CueCardRow>& rows) {
  std::ostringstream out;
  for (std::size_t i = 0; i < rows.size(); ++i)
    out << i + 1 << '\t' << rows[i].Code << '\t' << rows[i].Description << '\n';
  return out.str();
}

}  // namespace

// The whole card against its golden file (TESKA_UPDATE_GOLDEN=1 rewrites it;
// review the diff).
TEST(TeskaCueCardTest, RowsMatchTheGoldenCard) {
  const auto rows = TeskaCueCardRows(Statements());
  const std::filesystem::path golden =
      std::filesystem::path(TESKA_SOURCE_DIR) / "tests" / "golden" / "cue_card" / "teska" / "expected";
  const std::string actual = CardText(rows);
  // With the variable set, the file is rewritten from the current rows before it is read, so the
  // comparison below passes by construction. Without the variable, a missing file fails the
  // ASSERT.
  if (std::getenv("TESKA_UPDATE_GOLDEN") != nullptr) std::ofstream(golden, std::ios::binary) << actual;
  std::ifstream in(golden, std::ios::binary);
  ASSERT_TRUE(in) << golden;
  std::ostringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(actual, expected.str());
}

TEST(TeskaCueCardTest, LayoutHeadingsBlanksAndKeysFollowTheTable) {
  const auto rows = TeskaCueCardRows(Statements());
  ASSERT_EQ(rows.size(), 70U);
  const std::set<int> headings{1, 16, 35, 47, 58};
  const std::set<int> blanks{15, 34, 46, 57};
  std::set<int> statements;
  for (int r = 1; r <= 70; ++r) {
    const core::CueCardRow& row = rows[static_cast<std::size_t>(r - 1)];
    SCOPED_TRACE(r);
    // Heading rows have a description but no code. Blank rows have neither. Neither kind carries a
    // help topic.
    if (headings.count(r) || blanks.count(r)) {
      EXPECT_TRUE(row.Code.empty());
      EXPECT_FALSE(row.HelpTopic.has_value());
      EXPECT_EQ(row.Description.empty(), blanks.count(r) == 1);
      continue;
    }
    ASSERT_TRUE(row.HelpTopic.has_value());
    // The key shown is the table's key of the row's statement.
    EXPECT_EQ(row.Code, Statements()[static_cast<std::size_t>(*row.HelpTopic)].Key);
    // Looking the code up again must give back the same statement index, so each key shown leads
    // to its own row's statement.
    EXPECT_EQ(FindStatement(Statements(), row.Code), *row.HelpTopic);
    EXPECT_TRUE(statements.insert(*row.HelpTopic).second) << "statement twice: " << *row.HelpTopic;
  }
  // 61 statement rows: every statement but "Reset Counter" (32).
  EXPECT_EQ(statements.size(), 61U);
  // 70 rows less 5 headings and 4 blanks leaves the 61 statement rows. Statement 0 is never shown
  // either.
  EXPECT_EQ(statements.count(32), 0U);
  EXPECT_EQ(statements.count(0), 0U);
}

// A card built over another table shows that table's keys.
TEST(TeskaCueCardTest, KeysComeFromTheTableItIsGiven) {
  StatementTable table = BuildStatementTable();
  // Statement 5 is the one shown on row 2 (rows[1]). The description stays the same, so only the
  // key is taken from the table.
  table[5].Key = "XX";
  const auto rows = TeskaCueCardRows(table);
  EXPECT_EQ(rows[1].Code, "XX");
  EXPECT_EQ(rows[1].Description, "MOve <rob n> through position <a/A> to position <b>");
}

TEST(TeskaCueCardTest, HelpTopicFollowsStatementRowsAndHomeSkipsTheHeading) {
  const auto card = MakeTeskaCueCard(Statements());
  EXPECT_EQ(card->Title(), "Teska Cue Card");
  EXPECT_EQ(card->Role(), "TeskaCue");
  // FirstRow lands on row 2 because row 1 is a heading, and it takes up that row's topic, 5.
  card->FirstRow();
  EXPECT_EQ(card->CurrentRow(), 2);
  EXPECT_EQ(card->HelpTopic(), 5);
  card->SetCurrentRow(36);  // COunter
  EXPECT_EQ(card->HelpTopic(), 33);
  // A heading or an empty row leaves the topic as it was.
  card->SetCurrentRow(47);
  EXPECT_EQ(card->HelpTopic(), 33);
  card->SetCurrentRow(46);
  EXPECT_EQ(card->HelpTopic(), 33);
  card->LastRow();
  EXPECT_EQ(card->CurrentRow(), 70);
  EXPECT_EQ(card->HelpTopic(), 48);
}
