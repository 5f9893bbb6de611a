// Reads a compiled mill program back the way the machine would: follows the
// direction bits and adds up every move, so that tests can compare where the
// stream takes the machine with where the interpreter says it is. Written from
// the byte layouts alone; it shares nothing with the compiler.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace teska::testing {

struct DecodedPoint {
  long X = 0;
  long Y = 0;
  long Z = 0;
  bool operator==(const DecodedPoint&) const = default;
};

struct DecodedChunk {
  int X = 0;  // counts, unsigned
  int Y = 0;
};

// One machine command (224, c, …) with its operand bytes.
struct DecodedCommand {
  int Code = 0;
  std::vector<int> Operands;
};

// Everything that follows one block marker, up to the next.
struct DecodedBlock {
  int Block = 0;
  DecodedPoint End;                  // where the machine stands after it
  std::vector<DecodedPoint> Points;  // after every move and chunk
  std::vector<DecodedChunk> Chunks;  // in order
  std::vector<DecodedCommand> Commands;
  std::vector<int> Rapids;      // |dz| of Z-only rapids (16, 0, 0, w)
  std::vector<int> FeedZ;       // 64, w
  std::vector<int> Dwells;      // 136, b
  std::vector<int> Directions;  // direction bytes
};

struct DecodedStream {
  bool Valid = false;
  std::string Error;
  std::vector<DecodedBlock> Blocks;  // a leading entry with Block 0 holds what precedes any marker
  DecodedPoint End;
};

inline int PatternCount(int byte) {
  switch (byte) {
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

inline DecodedStream DecodeMillStream(const std::vector<std::uint8_t>& bytes) {
  DecodedStream out;
  const auto fail = [&](std::string why) {
    out.Error = std::move(why);
    return out;
  };
  if (bytes.empty() || bytes.front() != 192) return fail("no start byte");
  std::size_t at = 1;
  const auto need = [&](std::size_t n) { return at + n <= bytes.size(); };
  const auto word = [&]() {
    const int w = bytes[at] | (bytes[at + 1] << 8);
    at += 2;
    return w;
  };
  int xs = -1, ys = -1, zs = -1;  // all negative at start
  DecodedPoint p;
  out.Blocks.push_back({});
  const auto move = [&](int dx, int dy, int dz) {
    p.X += xs * dx;
    p.Y += ys * dy;
    p.Z += zs * dz;
    out.Blocks.back().Points.push_back(p);
    out.Blocks.back().End = p;
  };
  for (;;) {
    if (!need(1)) return fail("no end byte");
    const int b = bytes[at++];
    if (b == 255) break;
    DecodedBlock& block = out.Blocks.back();
    if (b >= 128 && b <= 135) {
      xs = (b & 4) ? 1 : -1;
      ys = (b & 2) ? 1 : -1;
      zs = (b & 1) ? 1 : -1;
      block.Directions.push_back(b);
    } else if (b == 16) {
      if (!need(6)) return fail("short rapid");
      const int dx = word(), dy = word(), dz = word();
      if (dx == 0 && dy == 0) block.Rapids.push_back(dz);
      move(dx, dy, dz);
    } else if (b == 64 || b == 65 || b == 66) {
      if (!need(2)) return fail("short feed");
      const int d = word();
      if (b == 64) block.FeedZ.push_back(d);
      move(b == 65 ? d : 0, b == 66 ? d : 0, b == 64 ? d : 0);
    } else if (b == 0) {
      if (!need(2)) return fail("short chunk");
      const int x = PatternCount(bytes[at]);
      const int y = PatternCount(bytes[at + 1]);
      at += 2;
      if (x < 0 || y < 0) return fail("bad step pattern");
      block.Chunks.push_back({x, y});
      move(x, y, 0);
    } else if (b == 136) {
      if (!need(1)) return fail("short dwell");
      block.Dwells.push_back(bytes[at++]);
    } else if (b == 224) {
      if (!need(1)) return fail("short command");
      DecodedCommand c;
      c.Code = bytes[at++];
      int operands = 0;
      bool words = false;
      switch (c.Code) {
        case 1:
        case 2:
        case 12:
        case 13:
        case 14:
        case 15: operands = 1; break;
        case 3:
        case 4:
        case 5:
        case 10:
        case 17:
        case 18: break;
        case 7:
          operands = 2;
          words = true;
          break;
        case 16:
          operands = 1;
          words = true;
          break;
        default: return fail("unknown command " + std::to_string(c.Code));
      }
      for (int k = 0; k < operands; ++k) {
        if (!need(words ? 2 : 1)) return fail("short command operand");
        c.Operands.push_back(words ? word() : bytes[at++]);
      }
      if (c.Code == 16) {
        DecodedBlock next;
        next.Block = c.Operands[0];
        next.End = p;
        out.Blocks.push_back(next);
      } else {
        block.Commands.push_back(c);
      }
    } else {
      return fail("unknown byte " + std::to_string(b));
    }
  }
  if (at != bytes.size()) return fail("bytes after the end");
  out.End = p;
  out.Valid = true;
  return out;
}

}  // namespace teska::testing
