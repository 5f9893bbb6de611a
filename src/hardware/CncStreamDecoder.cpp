/*
 * Decodes a compiled mill or lathe program one byte at a time, keeping a running position, the
 * direction signs and the last block number. Feed adds each byte after the start byte to m_pending
 * and asks ItemLength how many bytes the item begun by m_pending[0] needs. Once that many are
 * held, Decode turns them into an event and updates the decoder's state, and m_pending is cleared.
 * ItemLength and Decode both branch on the first byte and, for 224, on the command shape tables,
 * so a new item kind has to be added to both. Finish settles a stream that stops early, and
 * DecodeCncStream drives all of this over a byte span.
 */
#include "hardware/CncStreamDecoder.h"

namespace teska::hardware {

namespace {

constexpr std::uint8_t kStart = 192;
constexpr std::uint8_t kEnd = 255;
constexpr std::uint8_t kCommand = 224;
constexpr std::uint8_t kRapid = 16;
constexpr std::uint8_t kChunk = 0;
constexpr std::uint8_t kDwell = 136;
constexpr std::uint8_t kFeedZ = 64;
constexpr std::uint8_t kFeedX = 65;
constexpr std::uint8_t kFeedY = 66;          // mill
// Shares 66 with kFeedY, so every test of 66 also checks the stream kind.
constexpr std::uint8_t kThreadPattern = 66;  // lathe
constexpr std::uint8_t kThreadPass = 67;     // lathe
// Counts only the pattern bytes; ItemLength adds the leading 66 and the closing 0, giving 18.
constexpr std::size_t kThreadPatternBytes = 16;

// Operand layout of a 224 command: bytes or words, and how many.
struct CommandShape {
  bool Known = false;
  int Count = 0;
  bool Words = false;
};

// An unlisted code returns the default shape with Known false, which ItemLength reports as an
// error. For example, 224 7 is two words, so the item is 2 + 2*2 = 6 bytes.
CommandShape MillCommand(int code) {
  switch (code) {
    case 1:   // spindle clockwise, speed byte
    case 2:   // spindle counter-clockwise, speed byte
    case 12:  // output (mask)
    case 13:
    case 14:  // input wait (mask)
    case 15: return {true, 1, false};
    case 3:                            // spindle off
    case 4:                            // clamp
    case 5:                            // unclamp
    case 10:                           // pause
    case 17:                           // air on
    case 18: return {true, 0, false};  // air off
    case 7: return {true, 2, true};    // feed value, diagonal value
    case 16: return {true, 1, true};   // block marker
    default: return {};
  }
}

// Code 8 takes two byte operands, so ItemLength gives 2 + 2 = 4 bytes, covering 224 8 224 4.
CommandShape LatheCommand(int code) {
  switch (code) {
    case 1:   // spindle on, speed byte
    case 11:  // tool change, tool
    case 12:
    case 13:
    case 14:
    case 15: return {true, 1, false};
    case 3:                            // spindle off
    case 10: return {true, 0, false};  // pause
    case 7: return {true, 2, true};
    case 16: return {true, 1, true};
    // 224 8 is followed by 224 4 (close the chuck) or 224 5 (open it): one
    // item of four bytes, its operand the second code.
    case 8: return {true, 2, false};
    default: return {};
  }
}

}  // namespace

// Each listed byte has as many set bits as the count it returns (164 is 10100100, giving 3). Other
// bytes with the same bit count, such as 64, are still -1.
int StepPatternCount(std::uint8_t pattern) {
  switch (pattern) {
    case 0: return 0;
    case 128: return 1;
    case 136: return 2;
    case 164: return 3;
    case 170: return 4;
    case 234: return 5;
    case 238: return 6;
    case 254: return 7;
    case 255: return 8;
    default: return -1;
  }
}

// Clearing m_pending makes MidItem false after a failure.
std::optional<CncStreamEvent> CncStreamDecoder::Fail(std::string why) {
  m_error = std::move(why);
  m_pending.clear();
  return std::nullopt;
}

// Runs again after every byte, so a lone 224 first gets a provisional 2 until its code byte is
// there. For example, 224 16 then gives 2 + 1*2 = 4.
std::size_t CncStreamDecoder::ItemLength() {
  const bool lathe = m_kind == CncStreamKind::Lathe;
  const std::uint8_t first = m_pending[0];
  switch (first) {
    case kEnd: return 1;
    case kChunk: return 3;
    case kRapid: return lathe ? 5 : 7;
    case kFeedZ:
    case kFeedX: return 3;
    case kDwell: return 2;
    case kCommand: {
      if (m_pending.size() < 2) return 2;
      const int code = m_pending[1];
      const CommandShape shape = lathe ? LatheCommand(code) : MillCommand(code);
      if (!shape.Known) {
        m_error = "unknown command 224 " + std::to_string(code);
        return 0;
      }
      return 2 + static_cast<std::size_t>(shape.Count) * (shape.Words ? 2 : 1);
    }
    default: break;
  }
  if (first == kFeedY && !lathe) return 3;
  if (first == kThreadPattern && lathe) return 2 + kThreadPatternBytes;
  if (first == kThreadPass && lathe) return 3;
  // 136 is taken as dwell above. Lathe bytes 132..135 fall through to the error, so Decode's
  // 128..135 branch only ever sees valid direction bytes.
  if (first >= 128 && first <= (lathe ? 131 : 135)) return 1;
  m_error = "unknown byte " + std::to_string(first);
  return 0;
}

std::optional<CncStreamEvent> CncStreamDecoder::Feed(std::uint8_t byte) {
  // Refused bytes are not counted, so Taken stops at the end byte or at the byte that failed.
  if (m_ended || Failed()) return std::nullopt;
  ++m_taken;
  if (!m_started) {
    if (byte != kStart) return Fail("no start byte (" + std::to_string(byte) + ")");
    m_started = true;
    return CncStreamEvent{CncStreamEvent::Type::Start, kStart, {}, {}};
  }
  m_pending.push_back(byte);
  const std::size_t length = ItemLength();
  if (length == 0) return Fail(m_error);
  // The chuck command's second half must be 224 4 or 224 5.
  if (m_kind == CncStreamKind::Lathe && m_pending.size() >= 3 && m_pending[0] == kCommand &&
      m_pending[1] == 8) {
    if (m_pending[2] != kCommand || (m_pending.size() == 4 && m_pending[3] != 4 && m_pending[3] != 5))
      return Fail("chuck command 224 8 not followed by 224 4 or 224 5");
  }
  // An unfinished item yields no event and no error.
  if (m_pending.size() < length) return std::nullopt;
  CncStreamEvent event = Decode();
  m_pending.clear();
  // Decode can set m_error (a bad step pattern, an unclosed thread pattern, a tool out of range);
  // the event is then dropped.
  if (Failed()) return std::nullopt;
  return event;
}

// Expects m_pending to hold exactly ItemLength's count of bytes.
CncStreamEvent CncStreamDecoder::Decode() {
  using Type = CncStreamEvent::Type;
  const bool lathe = m_kind == CncStreamKind::Lathe;
  CncStreamEvent e;
  const std::uint8_t first = m_pending[0];
  // Moves by unsigned counts on (x, y, z), signed by the direction bits.
  const auto move = [&](int x, int y, int z) {
    e.Move = {m_sx * x, m_sy * y, m_sz * z};
    m_position.X += e.Move.X;
    m_position.Y += e.Move.Y;
    m_position.Z += e.Move.Z;
  };
  if (first == kEnd) {
    m_ended = true;
    e.Kind = Type::End;
    e.Code = kEnd;
  } else if (first >= 128 && first <= 135) {
    e.Kind = Type::Direction;
    e.Code = first;
    if (lathe) {
      // Lathe 130 (binary 10) sets X positive and Z negative; mill 133 (101) gives X+, Y- and Z+.
      m_sx = (first & 2) ? 1 : -1;
      m_sz = (first & 1) ? 1 : -1;
    } else {
      m_sx = (first & 4) ? 1 : -1;
      m_sy = (first & 2) ? 1 : -1;
      m_sz = (first & 1) ? 1 : -1;
    }
  } else if (first == kRapid) {
    e.Kind = Type::Rapid;
    if (lathe) {
      // Words are little-endian: 16 10 0 4 1 moves X by 10 and Z by 260, each then signed.
      e.Operands = {Word(1), Word(3)};
      move(e.Operands[0], 0, e.Operands[1]);
    } else {
      e.Operands = {Word(1), Word(3), Word(5)};
      move(e.Operands[0], e.Operands[1], e.Operands[2]);
    }
  } else if (first == kFeedZ || first == kFeedX || (first == kFeedY && !lathe)) {
    e.Kind = Type::Feed;
    e.Code = first;
    const int w = Word(1);
    e.Operands = {w};
    move(first == kFeedX ? w : 0, first == kFeedY ? w : 0, first == kFeedZ ? w : 0);
  } else if (first == kChunk) {
    e.Kind = Type::Chunk;
    const int a = StepPatternCount(m_pending[1]);
    const int b = StepPatternCount(m_pending[2]);
    if (a < 0 || b < 0) {
      m_error = "step pattern " + std::to_string(a < 0 ? m_pending[1] : m_pending[2]) + " not in the table";
      return e;
    }
    e.Operands = {a, b};
    if (lathe) {
      // A lathe chunk's two counts go to X and Z; a mill chunk's go to X and Y.
      move(a, 0, b);
    } else {
      move(a, b, 0);
    }
  } else if (first == kThreadPattern && lathe) {
    e.Kind = Type::ThreadPattern;
    if (m_pending.back() != 0) {
      m_error = "threading pattern not closed by 0";
      return e;
    }
    // Keeps only the sixteen bytes between 66 and the closing 0; no move is made.
    e.Operands.assign(m_pending.begin() + 1, m_pending.end() - 1);
  } else if (first == kThreadPass && lathe) {
    e.Kind = Type::ThreadPass;
    e.Operands = {Word(1)};
    move(0, 0, e.Operands[0]);
  } else if (first == kDwell) {
    e.Kind = Type::Dwell;
    e.Code = m_pending[1];
  } else if (first == kCommand) {
    e.Code = m_pending[1];
    // A block marker's word (bytes 2 and 3) replaces the code and becomes m_block; it has no
    // operands.
    if (e.Code == 16) {
      e.Kind = Type::BlockMarker;
      e.Code = Word(2);
      m_block = e.Code;
      return e;
    }
    e.Kind = Type::Command;
    const CommandShape shape = lathe ? LatheCommand(e.Code) : MillCommand(e.Code);
    if (lathe && e.Code == 8) {
      // The operand is the fourth byte, 4 or 5, already checked in Feed.
      e.Operands = {m_pending[3]};
    } else if (shape.Words) {
      for (int k = 0; k < shape.Count; ++k) e.Operands.push_back(Word(2 + 2 * static_cast<std::size_t>(k)));
    } else {
      // Commands with zero operands get an empty list here.
      e.Operands.assign(m_pending.begin() + 2, m_pending.end());
    }
    if (lathe && e.Code == 11 && (e.Operands[0] < 1 || e.Operands[0] > 4)) {
      m_error = "tool change to tool " + std::to_string(e.Operands[0]);
    }
  }
  return e;
}

// Does nothing after the end byte or an earlier error, so an existing error message is kept.
void CncStreamDecoder::Finish() {
  if (m_ended || Failed()) return;
  if (!m_started) {
    m_error = "no start byte";
  } else if (MidItem()) {
    m_error = "stream cut short inside a command";
  } else {
    m_error = "no end byte";
  }
  m_pending.clear();
}

CncDecodedStream DecodeCncStream(CncStreamKind kind, std::span<const std::uint8_t> bytes) {
  CncDecodedStream out;
  CncStreamDecoder decoder(kind);
  std::size_t at = 0;
  // Stops at the end byte or the first error, so later bytes stay untaken. For example, with 10
  // bytes and the end byte 8th, Taken is 8 and Trailing 2.
  for (; at < bytes.size() && !decoder.Ended() && !decoder.Failed(); ++at) {
    if (auto event = decoder.Feed(bytes[at])) out.Events.push_back(std::move(*event));
  }
  decoder.Finish();
  out.Error = decoder.Error();
  out.Trailing = bytes.size() - decoder.Taken();
  // The position is reported even when decoding failed, as far as the moves got.
  out.End = decoder.Position();
  return out;
}

}  // namespace teska::hardware
