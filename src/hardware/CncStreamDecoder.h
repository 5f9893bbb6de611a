// Reads a compiled CNC program the way the machine does: byte by byte as it
// arrives, following the direction bits and adding up every move. It knows the
// mill's stream (X, Y, Z) and the lathe's (X, Z) and nothing of the compilers
// that write them: what it accepts is the byte layout alone. Anything outside
// that layout (an unknown byte, a step pattern that is not in the table, a
// command cut short by the end of the stream) is an error, after which the
// decoder takes no more bytes; it never guesses.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace teska::hardware {

enum class CncStreamKind { Mill, Lathe };

// Counts (0.0075 mm) per axis; the lathe leaves Y at 0.
struct CncCounts {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  std::int32_t Z = 0;
  bool operator==(const CncCounts&) const = default;
};

struct CncStreamEvent {
  enum class Type {
    Start,          // 192
    Direction,      // 128..135 (lathe 128..131); Code = the byte
    BlockMarker,    // 224 16 w; Code = the block number
    Rapid,          // 16 and its words; Operands = the unsigned distances
    Feed,           // 64/65 (mill also 66) w; Code = 64, 65 or 66, Operands = {w}
    Chunk,          // 0 px py; Operands = the step counts (0..8) of the two axes
    ThreadPattern,  // lathe 66, sixteen bytes, 0; Operands = the sixteen bytes
    ThreadPass,     // lathe 67 w; Operands = {w}
    Dwell,          // 136 b; Code = b (half-seconds)
    Command,        // 224 c …; Code = c, Operands = its bytes or words
    End,            // 255
  };
  Type Kind = Type::Start;
  int Code = 0;
  std::vector<int> Operands;
  // The signed displacement of a move in counts per axis (zero for the rest).
  CncCounts Move;
};

class CncStreamDecoder {
 public:
  explicit CncStreamDecoder(CncStreamKind kind) : m_kind(kind) {}

  // Takes one byte; returns the event it completes, if any. After the end
  // byte or an error the byte is refused: nothing changes and Taken() is not
  // counted up.
  std::optional<CncStreamEvent> Feed(std::uint8_t byte);

  CncStreamKind Kind() const { return m_kind; }
  bool Started() const { return m_started; }
  bool Ended() const { return m_ended; }
  bool Failed() const { return !m_error.empty(); }
  const std::string& Error() const { return m_error; }
  // A command or move has begun but its bytes are not all there yet.
  bool MidItem() const { return !m_pending.empty(); }
  // Bytes taken so far, the start byte included.
  std::size_t Taken() const { return m_taken; }
  // Where the moves decoded so far have taken the machine, from 0 at the start.
  const CncCounts& Position() const { return m_position; }
  // The block number of the last block marker (0 before the first).
  int Block() const { return m_block; }

  // The stream has ended where it stands: an error unless the end byte came.
  void Finish();

 private:
  // Bytes the item starting with m_pending needs in all; 0 when the bytes so
  // far are not an item of the layout (m_error says why).
  std::size_t ItemLength();
  CncStreamEvent Decode();
  int Word(std::size_t at) const { return m_pending[at] | (m_pending[at + 1] << 8); }
  std::optional<CncStreamEvent> Fail(std::string why);

  CncStreamKind m_kind;
  std::vector<std::uint8_t> m_pending;
  bool m_started = false;
  bool m_ended = false;
  std::string m_error;
  std::size_t m_taken = 0;
  // Direction signs, all negative until the first direction byte.
  int m_sx = -1;
  int m_sy = -1;
  int m_sz = -1;
  CncCounts m_position;
  int m_block = 0;
};

// The step count a pattern byte stands for (0..8), or -1 for a byte that is
// not in the table.
int StepPatternCount(std::uint8_t pattern);

// A whole stream at once: its events, and the error when it did not decode
// (a stream without its end byte fails; bytes after the end byte are left
// untaken and reported in Trailing).
struct CncDecodedStream {
  std::vector<CncStreamEvent> Events;
  std::string Error;
  std::size_t Trailing = 0;
  CncCounts End;
  bool Ok() const { return Error.empty(); }
};
CncDecodedStream DecodeCncStream(CncStreamKind kind, std::span<const std::uint8_t> bytes);

}  // namespace teska::hardware
