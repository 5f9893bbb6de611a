// The machines' reading of a compiled stream, from hand-written byte strings
// of the mill's and the lathe's layouts: moves signed by the last direction
// byte, commands with their operands, block markers, and every way a stream
// can fail to decode.
#include "hardware/CncStreamDecoder.h"

#include <gtest/gtest.h>

#include <vector>

using namespace teska::hardware;
using Type = CncStreamEvent::Type;

namespace {

// Block numbers are collected in stream order.
std::vector<int> BlockNumbers(const CncDecodedStream& s) {
  std::vector<int> out;
  for (const auto& e : s.Events)
    if (e.Kind == Type::BlockMarker) out.push_back(e.Code);
  return out;
}

// Returns the first event of the kind, or the first with the given code as well; a negative code
// matches any code. The pointer points into s.Events, so s must outlive it.
const CncStreamEvent* Find(const CncDecodedStream& s, Type kind, int code = -1) {
  for (const auto& e : s.Events)
    if (e.Kind == kind && (code < 0 || e.Code == code)) return &e;
  return nullptr;
}

}  // namespace

TEST(CncStreamDecoderTest, LatheStreamMovesOnXAndZAndCarriesItsOwnCommands) {
  // A block marker is 224, 16 followed by a low and a high byte, so 1, 0 gives 1 and 3, 1 gives 3
  // + 256 = 259. Command 7's operands are two-byte values in the same order: 0x10, 0 gives 16 and
  // 0x20, 1 gives 32 + 256 = 288.
  std::vector<std::uint8_t> bytes = {192, 224, 16,   1,  0,        // block 1
                                     224, 7,   0x10, 0,  0x20, 1,  // feed 16, diagonal 288
                                     224, 8,   224,  4,            // close the chuck
                                     224, 1,   5,                  // spindle on, speed byte 5
                                     131,                          // X+, Z+
                                     16,  100, 0,    50, 0,        // rapid (100, 50)
                                     224, 16,  2,    0,            // block 2
                                     224, 11,  2,                  // tool 2
                                     128,                          // X-, Z-
                                     65,  10,  0,                  // X feed -> (90, 50)
                                     64,  20,  0,                  // Z feed -> (90, 30)
                                     0,   255, 128,                // chunk 8 on X, 1 on Z -> (82, 29)
                                     224, 16,  3,    1,            // block 259
                                     66};
  // The threading pattern is sixteen 246 bytes after the 66. The leading 0 of the tail must follow
  // it directly.
  bytes.insert(bytes.end(), 16, 246);
  const std::vector<std::uint8_t> tail = {0,                      // end of the threading pattern
                                          131, 65,  10,  0,       // X +10 -> (92, 29)
                                          67,  200, 0,            // threading pass Z +200 -> (92, 229)
                                          130,                    // X+, Z-
                                          16,  0,   0,   200, 0,  // back along Z -> (92, 29)
                                          136, 4,                 // dwell 2 s
                                          224, 8,   224, 5,       // open the chuck
                                          224, 3,   255};
  bytes.insert(bytes.end(), tail.begin(), tail.end());

  // CncCounts are ordered X, Y, Z. The lathe never moves Y, so the end point (92, 29) has Y = 0.
  const CncDecodedStream s = DecodeCncStream(CncStreamKind::Lathe, bytes);
  ASSERT_TRUE(s.Ok()) << s.Error;
  // 255 is the last byte, so nothing trails the end.
  EXPECT_EQ(s.Trailing, 0u);
  EXPECT_EQ(BlockNumbers(s), (std::vector<int>{1, 2, 259}));
  EXPECT_EQ(s.End, (CncCounts{92, 0, 29}));
  EXPECT_EQ(s.Events.front().Kind, Type::Start);
  EXPECT_EQ(s.Events.back().Kind, Type::End);

  // Find may return null, so it is asserted before dereferencing.
  ASSERT_TRUE(Find(s, Type::Command, 7));
  EXPECT_EQ(Find(s, Type::Command, 7)->Operands, (std::vector<int>{16, 288}));
  ASSERT_TRUE(Find(s, Type::Command, 11));
  EXPECT_EQ(Find(s, Type::Command, 11)->Operands, std::vector<int>{2});
  // Each 224, 8 prefix with its following 224, n pair is reported as command 8 with operand n: 4
  // for close, 5 for open.
  std::vector<int> chuck;
  for (const auto& e : s.Events)
    if (e.Kind == Type::Command && e.Code == 8) chuck.push_back(e.Operands.at(0));
  EXPECT_EQ(chuck, (std::vector<int>{4, 5}));
  ASSERT_TRUE(Find(s, Type::ThreadPattern));
  EXPECT_EQ(Find(s, Type::ThreadPattern)->Operands, std::vector<int>(16, 246));
  ASSERT_TRUE(Find(s, Type::ThreadPass));
  // A threading pass moves along Z only; its X and Y stay 0.
  EXPECT_EQ(Find(s, Type::ThreadPass)->Move, (CncCounts{0, 0, 200}));
  ASSERT_TRUE(Find(s, Type::Chunk));
  EXPECT_EQ(Find(s, Type::Chunk)->Move, (CncCounts{-8, 0, -1}));
  ASSERT_TRUE(Find(s, Type::Dwell));
  // Code holds the raw dwell byte 4, not the 2 s it stands for.
  EXPECT_EQ(Find(s, Type::Dwell)->Code, 4);
}

// Traced from (0, 0, 0): the rapid reaches (10, 20, 30) and the Y feed gives (10, 25, 30). After
// 129, the X feed of 4 gives X = 6 and the Z feed of 6 gives Z = 36. The chunk takes 4 from X and
// 2 from Y, giving (2, 23, 36).
TEST(CncStreamDecoderTest, MillStreamKeepsEachAxisSignUntilItsNextDirectionByte) {
  const std::vector<std::uint8_t> bytes = {192, 224, 16,  7,   0,              // block 7
                                           135, 16,  10,  0,   20, 0, 30,  0,  // +(10, 20, 30)
                                           66,  5,   0,                        // Y feed +5
                                           129,                                // X-, Y-, Z+
                                           65,  4,   0,                        // X feed -4
                                           64,  6,   0,                        // Z feed +6
                                           0,   170, 136,                      // chunk -4 X, -2 Y
                                           224, 1,   9,   224, 13, 4, 224, 17, 224, 10, 255};
  const CncDecodedStream s = DecodeCncStream(CncStreamKind::Mill, bytes);
  ASSERT_TRUE(s.Ok()) << s.Error;
  EXPECT_EQ(s.End, (CncCounts{2, 23, 36}));
  EXPECT_EQ(BlockNumbers(s), std::vector<int>{7});
  std::vector<int> codes;
  for (const auto& e : s.Events)
    if (e.Kind == Type::Command) codes.push_back(e.Code);
  // Commands 17 and 10 are followed directly by another byte of the layout (224 or the end byte
  // 255), so here they carry no operands. Commands 1 and 13 take one byte each.
  EXPECT_EQ(codes, (std::vector<int>{1, 13, 17, 10}));
  EXPECT_EQ(Find(s, Type::Command, 13)->Operands, std::vector<int>{4});
}

TEST(CncStreamDecoderTest, AStreamOutsideTheLayoutFailsAndTakesNothingMore) {
  const std::vector<std::uint8_t> pattern(16, 246);
  std::vector<std::uint8_t> openPattern = {192, 66};
  openPattern.insert(openPattern.end(), pattern.begin(), pattern.end());
  // A 1 stands where the closing 0 of the pattern belongs, followed by the end byte.
  openPattern.insert(openPattern.end(), {1, 255});
  const struct {
    const char* Name;
    CncStreamKind Kind;
    std::vector<std::uint8_t> Bytes;
  } cases[] = {
      {"no start byte", CncStreamKind::Mill, {1, 2, 3, 255}},
      {"empty stream", CncStreamKind::Mill, {}},
      {"second start byte", CncStreamKind::Mill, {192, 192, 255}},
      {"unknown byte", CncStreamKind::Mill, {192, 7, 255}},
      {"threading byte on the mill", CncStreamKind::Mill, {192, 67, 1, 0, 255}},
      {"lathe direction byte with a Y bit", CncStreamKind::Lathe, {192, 132, 255}},
      {"mill-only command on the lathe", CncStreamKind::Lathe, {192, 224, 2, 5, 255}},
      {"lathe-only command on the mill", CncStreamKind::Mill, {192, 224, 11, 1, 255}},
      {"unknown command", CncStreamKind::Mill, {192, 224, 99, 255}},
      {"step pattern not in the table", CncStreamKind::Mill, {192, 0, 255, 3, 255}},
      {"tool 5", CncStreamKind::Lathe, {192, 224, 11, 5, 255}},
      {"chuck prefix without its command", CncStreamKind::Lathe, {192, 224, 8, 224, 7, 255}},
      {"chuck prefix before a move", CncStreamKind::Lathe, {192, 224, 8, 16, 0, 0, 0, 0, 255}},
      {"threading pattern not closed by 0", CncStreamKind::Lathe, openPattern},
      {"rapid cut short", CncStreamKind::Mill, {192, 16, 1, 0, 0}},
      {"block marker cut short", CncStreamKind::Lathe, {192, 224, 16, 1}},
      {"no end byte", CncStreamKind::Mill, {192, 224, 16, 1, 0}},
  };
  // A failed stream must never report an End event, even when a 255 byte comes later in its bytes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const CncDecodedStream s = DecodeCncStream(c.Kind, c.Bytes);
    EXPECT_FALSE(s.Ok());
    EXPECT_EQ(Find(s, Type::End), nullptr);
  }
  // Once failed, nothing more is taken.
  CncStreamDecoder d(CncStreamKind::Mill);
  // Feeding byte by byte: byte 7 is unknown on the mill, so the decoder fails on it.
  d.Feed(192);
  d.Feed(7);
  ASSERT_TRUE(d.Failed());
  EXPECT_FALSE(d.Feed(255));
  // Taken counts both bytes, the failing one included. The 255 fed after the failure is not
  // counted.
  EXPECT_EQ(d.Taken(), 2u);
  EXPECT_FALSE(d.Ended());
}

TEST(CncStreamDecoderTest, NothingIsTakenAfterTheEndByte) {
  // The dwell 136, 2 is complete before the end byte. The three zeros after 255 are only counted
  // as Trailing.
  const std::vector<std::uint8_t> bytes = {192, 136, 2, 255, 0, 0, 0};
  const CncDecodedStream s = DecodeCncStream(CncStreamKind::Mill, bytes);
  ASSERT_TRUE(s.Ok()) << s.Error;
  EXPECT_EQ(s.Trailing, 3u);

  CncStreamDecoder d(CncStreamKind::Lathe);
  // The start byte yields an event at once.
  ASSERT_TRUE(d.Feed(192));
  // Feed yields nothing until an item is complete, and MidItem stays true in between. The final 0
  // completes block 4 + 0 * 256 = 4.
  EXPECT_FALSE(d.Feed(224));
  EXPECT_FALSE(d.Feed(16));
  EXPECT_TRUE(d.MidItem());
  EXPECT_FALSE(d.Feed(4));
  const auto marker = d.Feed(0);
  ASSERT_TRUE(marker);
  EXPECT_EQ(marker->Kind, Type::BlockMarker);
  EXPECT_EQ(d.Block(), 4);
  ASSERT_TRUE(d.Feed(255));
  EXPECT_TRUE(d.Ended());
  // After the end byte, further bytes are neither decoded nor counted, so Taken stays 6.
  EXPECT_FALSE(d.Feed(0));
  EXPECT_EQ(d.Taken(), 6u);
  // Finishing a stream that ended properly leaves it not failed.
  d.Finish();
  EXPECT_FALSE(d.Failed());
}
