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

// Whole-file helpers. ReadWholeFile throws IoError when the file cannot be read.
Bytes ReadWholeFile(const std::filesystem::path& path);
// Writes to a temporary file in the same folder, flushes it and renames it over
// the target, so a failed save leaves the previous file as it was.
// beforeRename runs once the temporary file is complete; if it throws (a save
// cut short at that moment) the temporary file is removed and the target left.
void WriteFileAtomically(const std::filesystem::path& path, const Bytes& data,
                         const std::function<void()>& beforeRename = {});
void WriteFileAtomically(const std::filesystem::path& path, std::string_view data,
                         const std::function<void()>& beforeRename = {});

}  // namespace teska::core
