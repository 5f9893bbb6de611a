#include "import/Recognition.h"

#include <array>
#include <cctype>
#include <vector>

namespace teska::imports {

namespace {

bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool IsAlnum(char c) { return IsLetter(c) || IsDigit(c); }

// The head in upper case with comments blanked out, so that no signature is
// found inside one: ";" to the line end (Excellon, the ASCII form) and
// Gerber's G04 comment to its "*" (or the line end: the ASCII form's G04
// dwell has no "*").
std::string Searchable(std::string_view head) {
  std::string text(head.substr(0, std::min(head.size(), kRecognitionBytes)));
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ';') {
      // A comment starts a line or follows a blank; any other ";" ends an
      // HPGL command.
      const bool comment =
          i == 0 || text[i - 1] == ' ' || text[i - 1] == '\t' || text[i - 1] == '\r' || text[i - 1] == '\n';
      if (!comment) continue;
      for (; i < text.size() && text[i] != '\r' && text[i] != '\n'; ++i) text[i] = ' ';
    } else if (text.compare(i, 3, "G04") == 0 && (i == 0 || !IsAlnum(text[i - 1])) &&
               (i + 3 >= text.size() || !IsDigit(text[i + 3]))) {
      for (; i < text.size() && text[i] != '*' && text[i] != '\r' && text[i] != '\n'; ++i) text[i] = ' ';
    }
  }
  return text;
}

// word occurs at `at` as a word of its own: no letter before it, and after it
// what `after` allows.
template <typename After>
bool FindWord(const std::string& text, std::string_view word, After after) {
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    if (at > 0 && IsLetter(text[at - 1])) continue;
    const std::size_t end = at + word.size();
    if (after(end < text.size() ? text[end] : '\0', end)) return true;
  }
  return false;
}

bool HasDxf(const std::string& text) {
  return FindWord(text, "SECTION", [](char c, std::size_t) { return !IsAlnum(c); });
}

bool HasHpgl(const std::string& text) {
  // "IN" as a command: followed by its terminator, a separator or the next
  // two-letter command, never by the rest of a word ("INCH", "PRINT").
  static constexpr std::array<std::string_view, 8> kNext = {"SP", "PU", "PD", "PA", "SC", "IP", "DF", "PR"};
  return FindWord(text, "IN", [&](char c, std::size_t end) {
    if (!IsLetter(c)) return !IsDigit(c);
    for (std::string_view next : kNext) {
      if (text.compare(end, 2, next) == 0) return true;
    }
    return false;
  });
}

bool HasDrill(const std::string& text) {
  return FindWord(text, "M48", [](char c, std::size_t) { return !IsDigit(c); });
}

bool HasGerberBlock(const std::string& text) {
  // D01, D02 or D03 ending a Gerber data block ("*").
  for (std::string_view d : {"D01", "D02", "D03", "D1*", "D2*", "D3*"}) {
    if (FindWord(text, d, [&](char c, std::size_t) { return c == '*' || d.back() == '*'; })) return true;
  }
  return false;
}

bool HasGerber(const std::string& text) {
  return FindWord(text, "D0", [](char c, std::size_t) { return c >= '1' && c <= '3'; }) ||
         HasGerberBlock(text);
}

bool HasAscii(const std::string& text) {
  // G0, G00 .. G03 as a word of the letter-address form; a Gerber file's G01*
  // words end its data blocks and are no such word.
  if (HasGerberBlock(text)) return false;
  return FindWord(text, "G0", [&](char c, std::size_t end) {
    std::size_t at = end;
    if (c >= '0' && c <= '3') ++at;
    const char next = at < text.size() ? text[at] : '\0';
    return !IsDigit(next) && next != '*';
  });
}

}  // namespace

std::string_view FormatName(Format format) {
  switch (format) {
    case Format::Dxf: return "DXF";
    case Format::Hpgl: return "HPGL";
    case Format::NcDrill: return "NC drill";
    case Format::Ascii: return "ASCII";
    case Format::Gerber: return "Gerber";
  }
  return "";
}

std::optional<Format> FormatOfWord(std::string_view word) {
  if (word == "ascii") return Format::Ascii;
  if (word == "hpgl") return Format::Hpgl;
  if (word == "dxf") return Format::Dxf;
  if (word == "gerber") return Format::Gerber;
  if (word == "drill") return Format::NcDrill;
  return std::nullopt;
}

std::optional<Format> Recognise(std::string_view head, Machine machine, std::optional<Format> chosen) {
  const std::string text = Searchable(head);
  const bool mill = machine == Machine::Mill;
  std::vector<Format> found;
  if (HasDxf(text)) found.push_back(Format::Dxf);
  // An Excellon header ("M48") may name its units with "INCH".
  if (mill && HasDrill(text)) found.push_back(Format::NcDrill);
  if (HasHpgl(text)) found.push_back(Format::Hpgl);
  if (HasAscii(text)) found.push_back(Format::Ascii);
  if (mill && HasGerber(text)) found.push_back(Format::Gerber);
  if (found.empty()) return std::nullopt;
  if (chosen) {
    for (Format f : found) {
      if (f == *chosen) return f;
    }
  }
  return found.front();
}

}  // namespace teska::imports
