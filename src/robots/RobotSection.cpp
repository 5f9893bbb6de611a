/*
 * Writes and reads the robot program section, with labels stored as Windows-1252 bytes behind a
 * 16-bit length and values as 16-bit words. Writing truncates labels that are too long; reading
 * checks the line count against the bytes left before allocating any lines.
 */
#include "robots/RobotSection.h"

#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/Cp1252.h"

namespace teska::robots {

namespace {

// Label lengths are unsigned in this section, unlike the signed texts of the
// other sections, so labels of 32768..65535 bytes are valid.
constexpr std::size_t kMaxLabelBytes = UINT16_MAX;

// The bit pattern is kept, so 40000 goes out as the signed word -25536 and reads back as 40000
// through the cast in ReadRobotSection.
void WriteUInt16(core::BinaryWriter& out, std::uint16_t v) { out.WriteInt16(static_cast<std::int16_t>(v)); }

}  // namespace

void WriteRobotSection(core::BinaryWriter& out, std::span<const RobotLine> lines) {
  if (lines.size() > static_cast<std::size_t>(INT32_MAX))
    throw std::length_error("a robot program has more lines than a file can hold");
  out.WriteInt32(static_cast<std::int32_t>(lines.size()));
  for (const RobotLine& line : lines) {
    std::string label = core::Utf8ToCp1252(line.label);
    // The limit applies to the converted bytes, so a 70000-byte label keeps its first 65535.
    if (label.size() > kMaxLabelBytes) label.resize(kMaxLabelBytes);
    WriteUInt16(out, static_cast<std::uint16_t>(label.size()));
    out.WriteBytes(reinterpret_cast<const std::uint8_t*>(label.data()), label.size());
    out.WriteInt16(line.spare);
    for (const std::int16_t v : line.values) out.WriteInt16(v);
  }
}

std::vector<RobotLine> ReadRobotSection(core::BinaryReader& in) {
  const std::int32_t count = in.ReadInt32();
  if (count < 1) in.Fail("robot program line count " + std::to_string(count));
  // Each record needs at least 24 bytes (length, spare and ten values), so with 240 bytes left at
  // most 10 lines pass this check, before any allocation.
  if (static_cast<std::size_t>(count) > in.Remaining() / kLineRecordBytes)
    in.Fail("robot program line count runs past the end");

  std::vector<RobotLine> lines(static_cast<std::size_t>(count));
  std::string label;
  for (RobotLine& line : lines) {
    // The signed word is read back as unsigned, so -1 means a 65535-byte label.
    const auto length = static_cast<std::uint16_t>(in.ReadInt16());
    label.resize(length);
    in.ReadBytes(reinterpret_cast<std::uint8_t*>(label.data()), length);
    line.label = core::Cp1252ToUtf8(label);
    line.spare = in.ReadInt16();
    for (std::int16_t& v : line.values) v = in.ReadInt16();
  }
  return lines;
}

}  // namespace teska::robots
