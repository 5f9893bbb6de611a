// Recognition by content: the order of the checks, signatures only as words
// of their own and outside comments, and the user's filter as the tie-break.
#include "import/Recognition.h"

#include <gtest/gtest.h>

namespace teska::imports {
namespace {

// One row of the table. Chosen is the user's filter, left empty when there is none. Expected is
// what Recognise must return, and empty means no format is recognised.
struct Case {
  const char* Name;
  std::string Text;
  Machine On;
  std::optional<Format> Chosen;
  std::optional<Format> Expected;
};

// The rows settle the order of the checks. DXF text with "IN;" appended is still DXF on a lathe.
// Excellon and Gerber give no format on a lathe, but the ASCII export is recognised on both
// machines. Words inside a Gerber G04 comment or after an ASCII ";" do not count as signatures.
TEST(RecognitionTest, TheTableOfFiles) {
  // Group codes and values of a DXF header. The lathe row appends an HPGL "IN;" after it, and DXF
  // must still win.
  const std::string dxfHead = "  0\nSECTION\n  2\nHEADER\n  9\n$INSBASE\n 10\n0.0\n";
  const std::string excellon = "M48\nINCH,LZ\nT1C0.035\n%\nT1\nX010000Y020000\nM30\n";
  // The G04 comment names G01 and G00, yet the row expects Gerber. The "Gerber comment alone" row
  // shows that such a comment without other Gerber words is recognised as nothing.
  const std::string gerber =
      "G04 Board outline, G01 and G00 mentioned*\n%FSLAX24Y24*%\n%MOIN*%\nG54D10*\n"
      "G01X100Y200D02*\nX300Y200D01*\nM02*\n";
  // Numbered blocks in wide columns with CRLF line ends.
  const std::string exported =
      "N1      G00   X20.00   Y20.00   Z0.00\r\nN2      G01                     Z1.00\r\n";
  // In the last three rows, HPGL wins when there is no choice. A chosen format that also matches
  // (Ascii) overrides HPGL. A chosen format the text does not match (Dxf) is ignored.
  const Case cases[] = {
      {"DXF", dxfHead, Machine::Mill, {}, Format::Dxf},
      {"DXF before IN on a lathe", dxfHead + "IN;\n", Machine::Lathe, {}, Format::Dxf},
      {"HPGL", "IN;SP1;PU0,0;PD100,100;", Machine::Mill, {}, Format::Hpgl},
      {"HPGL after an escape sequence", "\x1b.(;\x1b.I81;;17:IN;SC;", Machine::Lathe, {}, Format::Hpgl},
      {"HPGL without separators", "INSP1PA10,10", Machine::Mill, {}, Format::Hpgl},
      {"Excellon naming INCH", excellon, Machine::Mill, {}, Format::NcDrill},
      {"Excellon with comments",
       ";FILE_FORMAT=2:4\n;TYPE=PLATED\n" + excellon,
       Machine::Mill,
       {},
       Format::NcDrill},
      {"Excellon on a lathe", excellon, Machine::Lathe, {}, std::nullopt},
      {"Gerber with a G04 comment and G01 words", gerber, Machine::Mill, {}, Format::Gerber},
      {"Gerber flashes only", "G04 pads G00*\nX1000Y1000D03*\n", Machine::Mill, {}, Format::Gerber},
      {"Gerber comment alone", "G04 nothing but a comment G0*\n", Machine::Mill, {}, std::nullopt},
      {"Gerber on a lathe", gerber, Machine::Lathe, {}, std::nullopt},
      {"the export", exported, Machine::Mill, {}, Format::Ascii},
      {"the export on a lathe", exported, Machine::Lathe, {}, Format::Ascii},
      {"hand-written, lower case", "n10 g0 x10 y5\n", Machine::Mill, {}, Format::Ascii},
      {"compact", "N1G00X10Y5\n", Machine::Mill, {}, Format::Ascii},
      {"ASCII with IN and SECTION in comments",
       "N1 G00 X1 ;PLATE IN STEEL\nN2 ;SECTION A\n",
       Machine::Mill,
       {},
       Format::Ascii},
      {"a dwell alone", "N1      G04 D1\n", Machine::Mill, {}, std::nullopt},
      {"a dwell before the first move", "N1 G04 D1\nN2 G00 X1\n", Machine::Mill, {}, Format::Ascii},
      {"unrelated words", "PRINTING INSIDE A DOCUMENT: G04, D04, M480\n", Machine::Mill, {}, std::nullopt},
      {"HPGL and ASCII, no choice", "IN;\nN1 G00 X1\n", Machine::Mill, {}, Format::Hpgl},
      {"HPGL and ASCII, ASCII chosen", "IN;\nN1 G00 X1\n", Machine::Mill, Format::Ascii, Format::Ascii},
      {"a choice that does not match", exported, Machine::Mill, Format::Dxf, Format::Ascii},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Recognise(c.Text, c.On, c.Chosen), c.Expected) << c.Name;
  }
}

TEST(RecognitionTest, OnlyTheFirst1024BytesCount) {
  // 1024 spaces push the whole block past the window, so nothing is recognised. Dropping 8 bytes
  // starts the block at byte 1016, which leaves "N1 G00 X" inside the first 1024 bytes, and that
  // is enough for Ascii.
  const std::string late = std::string(1024, ' ') + "N1 G00 X1\n";
  EXPECT_EQ(Recognise(late, Machine::Mill), std::nullopt);
  EXPECT_EQ(Recognise(late.substr(8), Machine::Mill), Format::Ascii);
}

TEST(RecognitionTest, FormatWordsAndNames) {
  // "drill" maps to NcDrill, while "DXF" maps to no format.
  EXPECT_EQ(FormatOfWord("drill"), Format::NcDrill);
  EXPECT_EQ(FormatOfWord("DXF"), std::nullopt);
  EXPECT_EQ(FormatName(Format::NcDrill), "NC drill");
  EXPECT_EQ(FormatName(Format::Gerber), "Gerber");
}

}  // namespace
}  // namespace teska::imports
