// Reads a compiled mill program back the way the machine does, through the
// simulated machine's own decoder, and groups what it finds by block so that
// tests can compare where the stream takes the machine with where the
// interpreter says it is. The decoder is written from the byte layouts alone;
// it shares nothing with the compiler.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hardware/CncStreamDecoder.h"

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

inline DecodedStream DecodeMillStream(const std::vector<std::uint8_t>& bytes) {
  using Type = hardware::CncStreamEvent::Type;
  DecodedStream out;
  const hardware::CncDecodedStream decoded = hardware::DecodeCncStream(hardware::CncStreamKind::Mill, bytes);
  DecodedPoint p;
  out.Blocks.push_back({});
  for (const hardware::CncStreamEvent& e : decoded.Events) {
    DecodedBlock& block = out.Blocks.back();
    const auto moved = [&] {
      p.X += e.Move.X;
      p.Y += e.Move.Y;
      p.Z += e.Move.Z;
      block.Points.push_back(p);
      block.End = p;
    };
    switch (e.Kind) {
      case Type::Direction: block.Directions.push_back(e.Code); break;
      case Type::BlockMarker: {
        DecodedBlock next;
        next.Block = e.Code;
        next.End = p;
        out.Blocks.push_back(next);
        break;
      }
      case Type::Rapid:
        if (e.Operands[0] == 0 && e.Operands[1] == 0) block.Rapids.push_back(e.Operands[2]);
        moved();
        break;
      case Type::Feed:
        if (e.Code == 64) block.FeedZ.push_back(e.Operands[0]);
        moved();
        break;
      case Type::Chunk:
        block.Chunks.push_back({e.Operands[0], e.Operands[1]});
        moved();
        break;
      case Type::Dwell: block.Dwells.push_back(e.Code); break;
      case Type::Command: block.Commands.push_back({e.Code, e.Operands}); break;
      default: break;
    }
  }
  if (!decoded.Ok()) {
    out.Error = decoded.Error;
    return out;
  }
  if (decoded.Trailing != 0) {
    out.Error = "bytes after the end";
    return out;
  }
  out.End = p;
  out.Valid = true;
  return out;
}

}  // namespace teska::testing
