// Number semantics, the code page, binary files and the settings file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "core/BinaryIo.h"
#include "core/Cp1252.h"
#include "core/Errors.h"
#include "core/IniFile.h"
#include "core/Numbers.h"
#include "support/TempFolder.h"

using namespace teska::core;
using teska::testing::TempFolder;
namespace fs = std::filesystem;

namespace {

// Reads the file as raw bytes, so the line endings written are compared exactly.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

// Ties round to the even neighbour; IntPart floors while FixPart truncates toward zero; ModSigned
// takes the sign of the dividend.
TEST(NumbersTest, RoundingAndConversions) {
  struct Case {
    double in;
    double halfEven;
  };
  for (const Case& c : std::vector<Case>{{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.49, 0}, {1.51, 2}}) {
    EXPECT_EQ(RoundHalfEven(c.in), c.halfEven) << c.in;
  }
  EXPECT_EQ(IntPart(-2.5), -3);
  EXPECT_EQ(FixPart(-2.5), -2);
  EXPECT_EQ(ModSigned(-7, 3), -1);
  EXPECT_EQ(ModSigned(7, -3), 1);
  EXPECT_EQ(ToInt16(32767.4), 32767);
  EXPECT_FALSE(ToInt16(32767.5).has_value());  // rounds to 32768
  // -32768.6 rounds to -32769, below the range.
  EXPECT_FALSE(ToInt16(-32768.6).has_value());
  EXPECT_FALSE(ToInt16(std::nan("")).has_value());
}

// Val reads the longest number after leading spaces and ignores the rest, giving 0 when there is
// none; IsNumeric needs the whole text, spaces aside, to be one number; LeadingInt stops at the
// decimal point.
TEST(NumbersTest, TextToNumber) {
  EXPECT_EQ(Val("  12abc"), 12);
  EXPECT_EQ(Val("-1.5e2x"), -150);
  EXPECT_EQ(Val("abc"), 0);
  EXPECT_EQ(Val(""), 0);
  EXPECT_EQ(Val(".5"), 0.5);
  EXPECT_EQ(Val("1,5"), 1);  // "." is the decimal point whatever the locale
  EXPECT_TRUE(IsNumeric(" 42 "));
  EXPECT_TRUE(IsNumeric("-0.25"));
  EXPECT_FALSE(IsNumeric("4 2"));
  EXPECT_FALSE(IsNumeric("abc"));
  EXPECT_FALSE(IsNumeric(""));
  EXPECT_EQ(LeadingInt("9.75"), 9);
  EXPECT_EQ(LeadingInt("-1"), -1);
  EXPECT_EQ(LeadingInt("x1"), 0);
}

// Each digit place after the point fixes a decimal; a "#" shows no digit for a zero, so 0.4 with
// "#" is empty, and a value that rounds to zero loses its minus sign.
TEST(NumbersTest, DisplayFormats) {
  struct Case {
    double v;
    const char* pattern;
    const char* text;
  };
  const std::vector<Case> cases = {
      {3.14159, "##0.00", "3.14"},     {0.005, "##0.00", "0.01"},
      {-2.5, "0.0", "-2.5"},           {7, "00", "07"},
      {123.4567, "#0.000", "123.457"}, {0.4, "#", ""},
      {-0.001, "0.00", "0.00"},        {1234.5, "0", "1235"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatNumber(c.v, c.pattern), c.text) << c.v << " " << c.pattern;
  // Str puts a space before a positive number where the minus sign would go.
  EXPECT_EQ(Str(5), " 5");
  EXPECT_EQ(Str(-5), "-5");
  EXPECT_EQ(Str(2.5), " 2.5");
  EXPECT_EQ(Hex(0x804000), "804000");
}

// All 256 bytes survive the trip through UTF-8, so the mapping loses none; 0x80 is the euro sign,
// and a character outside the code page becomes "?".
TEST(Cp1252Test, EveryByteRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
  EXPECT_EQ(Cp1252ToUtf8("\x80"), "\u20AC");
  EXPECT_EQ(Utf8ToCp1252("\u00e9\u20ac\u4e2d"), "\xe9\x80?");
}

// Values are stored low byte first: -2 is FE FF, the int32 begins at offset 2 with 04, and the
// float fills 6..9, so the text's length sits at 10.
TEST(BinaryIoTest, ValuesRoundTripLittleEndian) {
  BinaryWriter w;
  w.WriteInt16(-2);
  w.WriteInt32(0x01020304);
  w.WriteFloat(1.5F);
  w.WriteText("Caf\u00e9");
  const Bytes& d = w.Data();
  EXPECT_EQ(d[0], 0xFE);
  EXPECT_EQ(d[1], 0xFF);
  EXPECT_EQ(d[2], 0x04);
  EXPECT_EQ(d[10], 4);  // text length, one byte per character
  BinaryReader r(d, "t.tsk");
  EXPECT_EQ(r.ReadInt16(), -2);
  EXPECT_EQ(r.ReadInt32(), 0x01020304);
  EXPECT_EQ(r.ReadFloat(), 1.5F);
  EXPECT_EQ(r.ReadText(), "Caf\u00e9");
  EXPECT_TRUE(r.AtEnd());
}

TEST(BinaryIoTest, ShortOrDamagedInputIsAFormatError) {
  // Each buffer ends before the text its length announces, or has no length at all.
  const std::vector<Bytes> bad = {{}, {0x01}, {0x05, 0x00, 'a', 'b'}, {0xFF, 0xFF}};
  for (const auto& data : bad) {
    BinaryReader r(data, "bad.tsk");
    EXPECT_THROW(r.ReadText(), FileFormatError);
  }
  // Three bytes cannot hold an int32; the error names the file both in File() and in its message.
  const Bytes three = {1, 2, 3};
  BinaryReader r(three, "bad.tsk");
  try {
    r.ReadInt32();
    FAIL();
  } catch (const FileFormatError& e) {
    EXPECT_EQ(e.File(), "bad.tsk");
    EXPECT_NE(std::string(e.what()).find("bad.tsk"), std::string::npos);
  }
}

TEST(BinaryIoTest, AtomicWriteReplacesTheFileAndLeavesNoTemporary) {
  const TempFolder folder;
  const fs::path& dir = folder.Path();
  const fs::path file = dir / "p.tsk";
  WriteFileAtomically(file, std::string_view("old"));
  WriteFileAtomically(file, std::string_view("new content"));
  EXPECT_EQ(ReadText(file), "new content");
  // A single entry left in the folder shows that no temporary file remains after either write.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  // A missing parent folder is reported as an IoError.
  EXPECT_THROW(WriteFileAtomically(dir / "missing" / "x.tsk", std::string_view("x")), IoError);
  // A save cut short before its rename leaves the previous file as it was.
  EXPECT_THROW(WriteFileAtomically(file, std::string_view("half"), [] { throw IoError("power cut"); }),
               IoError);
  EXPECT_EQ(ReadText(file), "new content");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  EXPECT_THROW(ReadWholeFile(dir / "none.tsk"), IoError);
}

TEST(BinaryIoTest, ReadWholeFileReadsARegularFileWhole) {
  const TempFolder folder;
  const fs::path file = folder.File("p.tsk");
  // 70000 bytes, more than 16 bits can count, filled with i * 7 so that a read dropping or
  // repeating a chunk would not match.
  std::string content(70000, 'x');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  { std::ofstream(file, std::ios::binary) << content; }
  const Bytes data = ReadWholeFile(file);
  EXPECT_EQ(std::string(data.begin(), data.end()), content);
  { std::ofstream(folder.File("empty.tsk"), std::ios::binary); }
  EXPECT_TRUE(ReadWholeFile(folder.File("empty.tsk")).empty());
}

namespace {

// What ReadWholeFile throws for path; fails when it throws anything but IoError.
std::string IoErrorOf(const fs::path& path, std::uintmax_t maxBytes = kMaxFileBytes) {
  // Returns the IoError message; if ReadWholeFile succeeds, the test fails and an empty string is
  // returned, and any other exception escapes to fail the test.
  try {
    ReadWholeFile(path, maxBytes);
  } catch (const IoError& e) {
    return e.what();
  }
  ADD_FAILURE() << path << " was read";
  return {};
}

}  // namespace

TEST(BinaryIoTest, ReadWholeFileRefusesWhatIsNotARegularFile) {
  const TempFolder folder;
  const std::string dir = folder.Path().string();
  EXPECT_EQ(IoErrorOf(folder.Path()), "Unable to open " + dir + ": it is a folder, not a file");
  // A pipe with no writer is refused at once instead of waiting for one.
  const fs::path fifo = folder.File("pipe.tsk");
  // mkfifo creates a named pipe inside the temporary folder, with mode 0600.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(IoErrorOf(fifo),
            "Unable to open " + fifo.string() + ": it is a device, pipe or socket, not a file");
  // A device that never ends is refused before anything is read.
  EXPECT_EQ(IoErrorOf("/dev/zero"), "Unable to open /dev/zero: it is a device, pipe or socket, not a file");
  EXPECT_EQ(IoErrorOf(folder.File("none.tsk")),
            "Unable to open " + folder.File("none.tsk").string() + ": No such file or directory");
}

TEST(BinaryIoTest, ReadWholeFileRefusesAFileLargerThanTheLargestProject) {
  // 64 MiB is 67108864 bytes, so the file below is one byte over.
  EXPECT_EQ(kMaxFileBytes, 64u * 1024 * 1024);
  const TempFolder folder;
  const fs::path big = folder.File("big.tsk");
  { std::ofstream(big, std::ios::binary); }
  fs::resize_file(big, kMaxFileBytes + 1);  // sparse: nothing is written
  EXPECT_EQ(IoErrorOf(big), "Unable to open " + big.string() +
                                ": it holds 67108865 bytes, more than the largest file TESKA reads (64 MiB)");
  fs::resize_file(big, 11);
  // The message names the limit, as 64 MiB for the default and as 10 bytes here; a file exactly at
  // the limit is read.
  EXPECT_EQ(IoErrorOf(big, 10), "Unable to open " + big.string() +
                                    ": it holds 11 bytes, more than the largest file TESKA reads (10 bytes)");
  EXPECT_EQ(ReadWholeFile(big, 11).size(), 11u);
}

TEST(IniFileTest, ReadsWithoutCaseAndGivesDefaults) {
  const TempFolder folder;
  const fs::path& dir = folder.Path();
  {
    std::ofstream(dir / "teska.ini")
        << "[System]\r\nDemoDir = /x/demo \r\n; comment\r\n[fonts]\r\nSIZE=9.75\r\n"
           "Face=\"Dejavu Sans\"\r\nBad=abc\r\nLong="
        << std::string(150, 'L') << "\r\n";
  }
  // Section and key names match regardless of case; values lose surrounding spaces and quotes.
  IniFile ini(dir / "teska.ini");
  EXPECT_EQ(ini.ReadText("SYSTEM", "demodir", ""), "/x/demo");
  EXPECT_EQ(ini.ReadText("Fonts", "Face", ""), "Dejavu Sans");
  // 9.75 gives 9: only its leading integer is read.
  EXPECT_EQ(ini.ReadInt("Fonts", "size", 10), 9);
  // A value that is present but not a number gives 0, not the default; the default is used only
  // for a missing key.
  EXPECT_EQ(ini.ReadInt("Fonts", "Bad", 10), 0);
  EXPECT_EQ(ini.ReadInt("Fonts", "Missing", 10), 10);
  // Text values are cut to 100 characters.
  EXPECT_EQ(ini.ReadText("Fonts", "Long", "").size(), 100u);
  EXPECT_EQ(ini.ReadText("Nope", "Key", "dflt"), "dflt");
  // A file that does not exist gives defaults.
  IniFile missing(dir / "none.ini");
  EXPECT_EQ(missing.ReadInt("A", "B", 7), 7);
}

TEST(IniFileTest, WritingOneKeyKeepsTheRestOfTheFile) {
  const TempFolder folder;
  const fs::path& dir = folder.Path();
  const fs::path path = dir / "teska.ini";
  { std::ofstream(path) << "[Options]\nOpt0=-1\nopt1=0\n\n[Fonts]\nFace=Arial\n"; }
  IniFile ini(path);
  ini.WriteText("options", "OPT1", "-1");           // replaced in place
  ini.WriteText("Options", "Auto", "0");            // added to the end of its section
  ini.WriteText("WINDOWS", "Trace", "1,68,1,48,");  // new section at the end
  // The new key goes after the section's last entry, before its blank line; a new section is
  // appended after a blank line; and the replaced line takes this call's spelling, OPT1.
  EXPECT_EQ(ReadText(path),
            "[Options]\nOpt0=-1\nOPT1=-1\nAuto=0\n\n[Fonts]\nFace=Arial\n\n[WINDOWS]\nTrace=1,68,1,48,\n");
  // Writing to a file that does not exist creates it with just the new section.
  IniFile fresh(dir / "new.ini");
  fresh.WriteText("System", "DemoDir", "d");
  EXPECT_EQ(ReadText(dir / "new.ini"), "[System]\nDemoDir=d\n");
}
