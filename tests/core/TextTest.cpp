#include "core/Text.h"

#include <gtest/gtest.h>

#include <string_view>

using namespace teska::core;

// Trim takes any white space; the blank trims take blanks only, so a tab or a
// carriage return at either end stays part of the text.
TEST(TextTest, TrimsTakeWhiteSpaceOrOnlyBlanks) {
  struct Case {
    std::string_view Text, Trimmed, Blanks, TrailingBlanks;
  };
  const Case cases[] = {
      {"", "", "", ""},
      {"   ", "", "", ""},
      {"  a b  ", "a b", "a b", "  a b"},
      {"\t a \r\n", "a", "\t a \r\n", "\t a \r\n"},
      {" \r42 ", "42", "\r42", " \r42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(Trim(c.Text), c.Trimmed);
    EXPECT_EQ(TrimBlanks(c.Text), c.Blanks);
    EXPECT_EQ(TrimTrailingBlanks(c.Text), c.TrailingBlanks);
  }
}
