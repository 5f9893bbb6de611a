/*
 * Reads and writes single keys by loading the whole file into lines on every call, so each read
 * sees the current file and nothing is cached. Reading and writing share the header and key
 * parsers. A write edits the loaded lines and saves all of them, ending each line in the style of
 * the first line.
 */
#include "core/IniFile.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/BinaryIo.h"
#include "core/Numbers.h"
#include "core/Text.h"

namespace teska::core {
namespace {

struct Lines {
  std::vector<std::string> items;
  bool crlf = false;
};

Lines LoadLines(const std::filesystem::path& path) {
  Lines lines;
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as no lines, so lookups give their defaults and a write
  // starts a new file.
  if (!in) return lines;
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
      if (first) lines.crlf = true;
    }
    first = false;
    lines.items.push_back(line);
  }
  return lines;
}

// The section name when the line is a header, else nullopt.
std::optional<std::string_view> SectionOf(std::string_view line) {
  line = Trim(line);
  // Text after the closing bracket is ignored, and a line without ']' is not a header.
  if (line.size() < 2 || line.front() != '[') return std::nullopt;
  const auto close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

// Key and value of a key=value line; comments (;) and lines without '=' have none.
bool SplitKey(std::string_view line, std::string_view& key, std::string_view& value) {
  const std::string_view t = Trim(line);
  if (t.empty() || t.front() == ';') return false;
  const auto eq = t.find('=');
  if (eq == std::string_view::npos) return false;
  key = Trim(t.substr(0, eq));
  value = Trim(t.substr(eq + 1));
  return true;
}

}  // namespace

std::optional<std::string> IniFile::Find(std::string_view section, std::string_view key) const {
  if (m_path.empty()) return std::nullopt;
  const Lines lines = LoadLines(m_path);
  bool inSection = false;
  for (const auto& line : lines.items) {
    if (auto s = SectionOf(line)) {
      inSection = SameText(*s, Trim(section));
      continue;
    }
    std::string_view k, v;
    if (inSection && SplitKey(line, k, v) && SameText(k, Trim(key))) {
      // Only a matching pair is removed: "x" and 'x' become x, while "x' stays as written.
      if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        v = v.substr(1, v.size() - 2);
      }
      return std::string(v);
    }
  }
  return std::nullopt;
}

std::string IniFile::ReadText(std::string_view section, std::string_view key, std::string_view def) const {
  std::string v = Find(section, key).value_or(std::string(def));
  if (v.size() > kMaxText) v.resize(kMaxText);
  return v;
}

std::int32_t IniFile::ReadInt(std::string_view section, std::string_view key, std::int32_t def) const {
  const auto v = Find(section, key);
  if (!v) return def;
  return LeadingInt(*v);
}

void IniFile::WriteText(std::string_view section, std::string_view key, std::string_view value) {
  Lines lines = LoadLines(m_path);
  auto& items = lines.items;
  const std::string newLine = std::string(Trim(key)) + "=" + std::string(value);
  bool inSection = false;
  std::optional<std::size_t> lastOfSection;  // last non-blank line of the section
  bool done = false;
  for (std::size_t i = 0; i < items.size() && !done; ++i) {
    if (auto s = SectionOf(items[i])) {
      // The first matching section ends at the next header, so a later section with the same name
      // is not searched.
      if (inSection) break;  // left our section without finding the key
      inSection = SameText(*s, Trim(section));
      if (inSection) lastOfSection = i;
      continue;
    }
    if (!inSection) continue;
    // Blank lines are not counted, so a new key goes after the last entry and before the blank
    // lines that lead to the next header: with [A] at 0, a=1 at 1, a blank at 2 and [B] at 3, it
    // is inserted at index 2.
    if (!Trim(items[i]).empty()) lastOfSection = i;
    std::string_view k, v;
    if (SplitKey(items[i], k, v) && SameText(k, Trim(key))) {
      items[i] = newLine;
      done = true;
    }
  }
  if (!done) {
    if (lastOfSection) {
      items.insert(items.begin() + static_cast<std::ptrdiff_t>(*lastOfSection + 1), newLine);
    } else {
      if (!items.empty() && !Trim(items.back()).empty()) items.emplace_back();
      items.push_back("[" + std::string(Trim(section)) + "]");
      items.push_back(newLine);
    }
  }
  std::string out;
  const char* eol = lines.crlf ? "\r\n" : "\n";
  for (const auto& l : items) out += l + eol;
  WriteFileAtomically(m_path, out);
}

}  // namespace teska::core
