/*
 * Writes and reads the CNC program section: two cache words, a count-prefixed pen table, seven
 * settings words, then a count-prefixed list of blocks, each a fixed core followed by either a
 * comment (current layout) or padding (old layout). Writing always uses the current layout.
 * Reading checks every count against the bytes left before it allocates anything, so a damaged
 * count fails at once instead of reserving memory. The private helpers are paired writers and
 * readers, and each pair must list its fields in the same order.
 */
#include "cnc/CncSection.h"

#include <array>
#include <stdexcept>
#include <string>

#include "core/Workcell.h"

namespace teska::cnc {

namespace {

// The smallest current block: its fixed part and an empty comment.
constexpr std::size_t kMinCurrentBlockBytes = kBlockCoreBytes + 2;

// Sixteen bytes as written, which is the kPenRecordBytes the reader uses to bound the pen count:
// five 16-bit words, one 32-bit colour and one 16-bit word.
void WritePen(core::BinaryWriter& out, const CncPen& pen) {
  out.WriteInt16(pen.Height);
  out.WriteInt16(pen.Depth);
  out.WriteInt16(pen.ToolSize);
  out.WriteInt16(pen.Feed);
  out.WriteInt16(pen.Speed);
  out.WriteInt32(pen.Colour);
  out.WriteInt16(pen.Used);
}

CncPen ReadPen(core::BinaryReader& in) {
  CncPen pen;
  pen.Height = in.ReadInt16();
  pen.Depth = in.ReadInt16();
  pen.ToolSize = in.ReadInt16();
  pen.Feed = in.ReadInt16();
  pen.Speed = in.ReadInt16();
  pen.Colour = in.ReadInt32();
  pen.Used = in.ReadInt16();
  return pen;
}

void WriteSettings(core::BinaryWriter& out, const CncSettings& s) {
  for (const std::int16_t v : {s.Metric, s.PauseForToolchange, s.BlankX, s.BlankY, s.Word5, s.Word6, s.Word7})
    out.WriteInt16(v);
}

// Reads the seven words in the order WriteSettings writes them.
CncSettings ReadSettings(core::BinaryReader& in) {
  CncSettings s;
  for (std::int16_t* v :
       {&s.Metric, &s.PauseForToolchange, &s.BlankX, &s.BlankY, &s.Word5, &s.Word6, &s.Word7})
    *v = in.ReadInt16();
  return s;
}

// Must list the twelve codes in the same order as the list in WriteBlockCore, or every code would
// be read into the wrong field.
std::array<std::int16_t*, 12> Codes(CncBlock& b) {
  return {&b.G, &b.X, &b.Y, &b.Z, &b.I, &b.J, &b.K, &b.F, &b.S, &b.T, &b.D, &b.M};
}

void WriteBlockCore(core::BinaryWriter& out, const CncBlock& b) {
  for (const std::int16_t v : {b.G, b.X, b.Y, b.Z, b.I, b.J, b.K, b.F, b.S, b.T, b.D, b.M}) out.WriteInt16(v);
  out.WriteFloat(b.UnitScale);
  out.WriteInt16(b.PenIndex);
}

// The core is 30 bytes: twelve 16-bit codes, a 4-byte float scale and a 16-bit pen index.
CncBlock ReadBlockCore(core::BinaryReader& in) {
  CncBlock b;
  for (std::int16_t* v : Codes(b)) *v = in.ReadInt16();
  b.UnitScale = in.ReadFloat();
  b.PenIndex = in.ReadInt16();
  return b;
}

}  // namespace

// Every version other than core::kOldFileVersion gets the current layout.
CncBlockLayout LayoutOfVersion(std::int16_t version) {
  return version == core::kOldFileVersion ? CncBlockLayout::Old : CncBlockLayout::Current;
}

// Both sizes are checked before anything is written, so an oversized program throws without
// leaving part of a section in the writer.
void WriteCncSection(core::BinaryWriter& out, const CncProgram& program) {
  if (program.Pens.size() > static_cast<std::size_t>(INT32_MAX) ||
      program.Blocks.size() > static_cast<std::size_t>(INT32_MAX))
    throw std::length_error("a CNC program is larger than a file can hold");
  out.WriteInt32(0);
  out.WriteInt32(0);
  out.WriteInt32(static_cast<std::int32_t>(program.Pens.size()));
  for (const CncPen& pen : program.Pens) WritePen(out, pen);
  WriteSettings(out, program.Settings);
  out.WriteInt32(static_cast<std::int32_t>(program.Blocks.size()));
  for (const CncBlock& block : program.Blocks) {
    WriteBlockCore(out, block);
    out.WriteText(program.CommentOf(block));
  }
}

CncProgram ReadCncSection(core::BinaryReader& in, CncBlockLayout layout, CncBlockReading blocks) {
  CncProgram program;
  in.ReadInt32();  // the two cache words mean nothing to a reader
  in.ReadInt32();

  const std::int32_t penCount = in.ReadInt32();
  if (penCount < 0) in.Fail("negative pen count");
  // Dividing the remaining bytes avoids overflow. With 100 bytes left, at most 6 pens of 16 bytes
  // fit, so a count of 7 fails.
  if (static_cast<std::size_t>(penCount) > in.Remaining() / kPenRecordBytes)
    in.Fail("pen count runs past the end");
  program.Pens.reserve(static_cast<std::size_t>(penCount));
  for (std::int32_t i = 0; i < penCount; ++i) program.Pens.push_back(ReadPen(in));

  program.Settings = ReadSettings(in);

  const std::int32_t blockCount = in.ReadInt32();
  // A count of 0 is refused, because a stored program always has at least one block.
  if (blockCount < 1) in.Fail("CNC program block count " + std::to_string(blockCount));
  const std::size_t minBlockBytes = layout == CncBlockLayout::Old ? kOldBlockBytes : kMinCurrentBlockBytes;
  // The smallest block bounds the count. In the current layout that is 32 bytes, so with 300 bytes
  // left at most 9 blocks can be claimed.
  if (static_cast<std::size_t>(blockCount) > in.Remaining() / minBlockBytes)
    in.Fail("block count runs past the end");

  if (blocks == CncBlockReading::Keep) program.Blocks.reserve(static_cast<std::size_t>(blockCount));
  for (std::int32_t i = 0; i < blockCount; ++i) {
    CncBlock block = ReadBlockCore(in);
    std::string comment;
    // The old layout has 4 bytes of padding after the core and no comment, so its blocks keep an
    // empty comment.
    if (layout == CncBlockLayout::Old) {
      std::array<std::uint8_t, kOldBlockBytes - kBlockCoreBytes> ignored{};
      in.ReadBytes(ignored.data(), ignored.size());
    } else {
      comment = in.ReadText();
    }
    // Skipped blocks are still read in full, so the reader ends after the section and a short
    // section still fails.
    if (blocks == CncBlockReading::Skip) continue;
    // Only non-empty comments are stored, so blocks without one share the empty entry and the
    // comment list stays compact.
    if (!comment.empty()) program.SetComment(block, std::move(comment));
    program.Blocks.push_back(block);
  }
  return program;
}

}  // namespace teska::cnc
