// Little-endian, packed binary reading and writing for project and device files.
// The reader is bounds-checked: a short or damaged file throws FileFormatError
// naming the file and the offset, never reads past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace teska::core {

using Bytes = std::vector<std::uint8_t>;

class BinaryReader {
 public:
  BinaryReader(const Bytes& data, std::string name) : m_data(&data), m_name(std::move(name)) {}

  std::int16_t ReadInt16();
  std::int32_t ReadInt32();
  float ReadFloat();
  // A 16-bit length followed by that many Windows-1252 bytes, returned as UTF-8.
  // A negative length or one that runs past the end is a format error.
  std::string ReadText();
  void ReadBytes(std::uint8_t* out, std::size_t count);

  std::size_t Offset() const { return m_pos; }
  std::size_t Remaining() const { return m_data->size() - m_pos; }
  bool AtEnd() const { return m_pos >= m_data->size(); }
  const std::string& Name() const { return m_name; }

  // Throws a FileFormatError at the current offset.
  [[noreturn]] void Fail(const std::string& what) const;

 private:
  void Need(std::size_t count, const char* what) const;

  const Bytes* m_data;
  std::string m_name;
  std::size_t m_pos = 0;
};

class BinaryWriter {
 public:
  void WriteInt16(std::int16_t v);
  void WriteInt32(std::int32_t v);
  void WriteFloat(float v);
  // Writes the UTF-8 text as Windows-1252 with a 16-bit length. Texts longer than
  // 32767 bytes are cut there, the most a length field can say.
  void WriteText(std::string_view text);
  void WriteBytes(const std::uint8_t* data, std::size_t count);

  const Bytes& Data() const { return m_data; }
  Bytes Take() { return std::move(m_data); }

 private:
  Bytes m_data;
};

// The largest file ReadWholeFile takes: 64 MiB. The format sets no useful
// ceiling of its own: its tables count in 16 bits (at most 32,768 device
// entries, family slots, sub-devices and subroutines, 32,767 lines a
// subroutine) and every text has a 16-bit length, which multiply to tens of
// gigabytes, and robot and CNC programs count their lines in 32 bits. A real
// project is a few kilobytes (the demo cell is 2.3 KB); 64 MiB holds a full
// 16-bit subroutine table of 32,768 subroutines at 2 KiB each (about a hundred
// lines apiece), or two million CNC blocks, while a file that size still
// reads within about a gigabyte of memory (a subroutine line takes some
// fourteen times its stored size once read).
inline constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{64} * 1024 * 1024;

// Whole-file helpers. ReadWholeFile reads a regular file of at most maxBytes
// in one allocation; it throws IoError (never anything else) with a message
// naming the file when the file cannot be opened or read, is a folder, a
// device, a pipe or a socket, or is larger than maxBytes (the message names
// the limit).
Bytes ReadWholeFile(const std::filesystem::path& path, std::uintmax_t maxBytes = kMaxFileBytes);
// Writes to a temporary file in the same folder, flushes it and renames it over
// the target, so a failed save leaves the previous file as it was.
// beforeRename runs once the temporary file is complete; if it throws (a save
// cut short at that moment) the temporary file is removed and the target left.
void WriteFileAtomically(const std::filesystem::path& path, const Bytes& data,
                         const std::function<void()>& beforeRename = {});
void WriteFileAtomically(const std::filesystem::path& path, std::string_view data,
                         const std::function<void()>& beforeRename = {});

}  // namespace teska::core
