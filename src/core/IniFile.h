// The settings file teska.ini: a private-profile file of [Section] headers and
// key=value lines. Sections and keys compare without case; a missing file or
// key gives the default; writing one key keeps the rest of the file and goes
// through a temporary file, so the file is never left half-written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace teska::core {

class IniFile {
 public:
  // Texts read through ReadText are cut to this many characters, as the buffer
  // the settings were always read into holds no more.
  static constexpr std::size_t kMaxText = 100;

  IniFile() = default;
  explicit IniFile(std::filesystem::path path) : m_path(std::move(path)) {}

  const std::filesystem::path& Path() const { return m_path; }
  void SetPath(std::filesystem::path path) { m_path = std::move(path); }

  // The raw value (blanks around it removed, one pair of surrounding quotes
  // removed), or nullopt when the section or key is missing.
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;
  // GetPrivateProfileString: the value or the default, at most kMaxText characters.
  std::string ReadText(std::string_view section, std::string_view key, std::string_view def) const;
  // GetPrivateProfileInt: the leading integer of the value ("9.75" -> 9, "x" -> 0);
  // the default only when the key is missing.
  std::int32_t ReadInt(std::string_view section, std::string_view key, std::int32_t def) const;
  // WritePrivateProfileString: replaces the key's line in place, or adds it at the
  // end of its section, or adds the section at the end of the file.
  // Throws IoError when the file cannot be written.
  void WriteText(std::string_view section, std::string_view key, std::string_view value);

 private:
  std::filesystem::path m_path;
};

}  // namespace teska::core
