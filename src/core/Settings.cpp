/*
 * Loads the teska.ini settings the program needs at its first activation, writes the changed ones
 * back at shut-down, and supplies the pure helpers both sides share: colour text, the fixed
 * palette, spindle and feed tables, the command line and per-cent window placement.
 * LoadStartupSettings must run before WriteShutdownSettings, because the shut-down writer compares
 * each grid colour slot with the ColoursAtStart value the loader recorded. kOptionKeys drives both
 * reading and writing of the option flags, so the two stay in step. Window layouts go from
 * ReadWindowLayout, which falls back to DefaultLayout through ParseLayout, into PlaceRect, which
 * turns per cents into pixels.
 */
#include "core/Settings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <system_error>

#include "core/Errors.h"
#include "core/Numbers.h"
#include "core/Text.h"

namespace teska::core {
namespace {

// Section names passed to IniFile; the options and fonts sections are read in LoadStartupSettings
// and written in WriteShutdownSettings under these same names.
constexpr std::string_view kColoursSection = "COLOURS";
constexpr std::string_view kOptionsSection = "Options";
constexpr std::string_view kFontsSection = "Fonts";
constexpr std::string_view kWindowsSection = "WINDOWS";

// The option flags kept in teska.ini, with their keys.
struct OptionKey {
  // Position in cell.Options that the key's flag is read into and written from.
  int Index;
  const char* Key;
};
// Each entry is read at start-up and written at shut-down, so a flag added here is both loaded and
// saved; Index must be a valid position in cell.Options.
constexpr std::array<OptionKey, 7> kOptionKeys{{{0, "Opt0"},
                                                {1, "Opt1"},
                                                {2, "Opt2"},
                                                {3, "Opt3"},
                                                {4, "Opt4"},
                                                {option::kAutosizeFonts, "Opt9"},
                                                {option::kUseProjectColours, "Opt10"}}};

// Slots below this one stand for the platform's display elements and are always
// stored; the program-grid slots from here on only when the user changed them.
constexpr int kFirstGridSlot = 21;

// Paired by position with kElementDefaults: entry i's slot receives kElementDefaults[i] in
// DefaultColours, so both arrays must keep the same order and length; slots not listed here
// default to 0.
constexpr std::array<ColourElement, 14> kColourElements{{{0, "Scroll-bar"},
                                                         {2, "Active Title Background"},
                                                         {3, "Inactive Title Background"},
                                                         {9, "Active Title Text"},
                                                         {12, "Background"},
                                                         {19, "Inactive Title Text"},
                                                         {21, "Program Background"},
                                                         {22, "Program Text"},
                                                         {23, "Program Title Background"},
                                                         {24, "Program Title Text"},
                                                         {25, "NOW Background"},
                                                         {26, "NOW Text"},
                                                         {27, "Edit Background"},
                                                         {28, "Edit Text"}}};
// One &HBBGGRR default per kColourElements entry, in the same order; for example the fifth value
// is the default of slot 12, "Background".
constexpr std::array<std::int32_t, 14> kElementDefaults{0x0000FF, 0x804000, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
                                                        0x000000, 0xFF0000, 0xFFFFFF, 0x804000, 0xFFFFFF,
                                                        0xFFFF00, 0x000000, 0x0000FF, 0xFFFFFF};

struct LayoutDefault {
  const char* Key;
  const char* Layout;
};
// Each layout text is Left, Width, Top and Height in per cent, the order in which ParseLayout
// fills PercentLayout: "1,68,51,48," places a window 1 % from the left, 68 % wide, 51 % down and
// 48 % high.
constexpr std::array<LayoutDefault, 20> kLayoutDefaults{
    {{"LatheGraph", "1,68,51,48,"},  {"MillGraph", "1,68,51,48,"},    {"Trace", "1,68,1,48,"},
     {"TeskaForms", "1,68,51,48,"},  {"RobotForms1", "1,68,1,98,"},   {"RobotForms2", "1,68,1,48,"},
     {"CNCForms1", "1,68,1,48,"},    {"CNCForms2", "1,68,1,48,"},     {"Misc", "1,68,1,10,"},
     {"XBForms", "1,68,1,48,"},      {"TeskaCue", "70,29,44,41,"},    {"MillCue1", "70,29,1,98,"},
     {"MillCue2", "70,29,1,41,"},    {"LatheCue1", "70,29,1,98,"},    {"LatheCue2", "70,29,1,41,"},
     {"XYZ", "70,29,86,13,"},        {"Plan", "70,29,1,41,"},         {"Elevation", "70,29,43,41,"},
     {"TeskaStatus", "70,29,1,41,"}, {"CellDefinition", "1,68,1,48,"}}};

// Value of the leading hexadecimal digits of a pair, as Val("&H" + pair) reads it.
std::int32_t HexPair(std::string_view pair) {
  // Reading stops at the first character that is not 0-9 or upper-case A-F, so "1G" gives 1, "G1"
  // gives 0 and "FF" gives 255; lower-case letters must be raised by the caller, as ParseColour
  // does.
  std::int32_t v = 0;
  for (char c : pair) {
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      break;
    }
    v = v * 16 + digit;
  }
  return v;
}

// Paths read from teska.ini may use the other platform's separator; relative
// ones are taken from the program folder, which is the current folder there.
std::filesystem::path FolderFromIni(std::string_view text, const std::filesystem::path& programFolder) {
  std::string s(text);
  // Backslashes become forward slashes so that a text such as Demo\Files splits into folder
  // components on every platform.
  std::replace(s.begin(), s.end(), '\\', '/');
  std::filesystem::path p(s);
  if (p.is_relative()) p = programFolder / p;
  return p;
}

// Normalised, generic-separator form with trailing slashes removed (a lone "/" is kept), so
// "/opt/teska/./" and "/opt/teska" compare equal in CopyDemoFiles.
std::string ComparableFolder(const std::filesystem::path& p) {
  std::string s = p.lexically_normal().generic_string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::int16_t ReadInt16(const IniFile& ini, std::string_view section, std::string_view key, std::int16_t def) {
  // When ToInt16 gives no value for the number read, the caller's default is returned.
  const auto v = ToInt16(ini.ReadInt(section, key, def));
  return v ? *v : def;
}

// "9.75", "10": the size with its fraction, without the leading blank of Str.
std::string FormatFontSize(float size) {
  // Only a leading blank is removed; a text starting with anything else, such as a minus sign, is
  // kept as Str gave it.
  std::string s = Str(static_cast<double>(size));
  if (!s.empty() && s.front() == ' ') s.erase(s.begin());
  return s;
}

// Per cents outside 0..100 go to the nearest end: 120 gives 100, -5 gives 0.
int Percent(int v) { return std::clamp(v, 0, 100); }

int PercentOf(int percent, int whole) {
  // Rounded half to even: 50 % of 101 is 50.5 and gives 50, 50 % of 103 is 51.5 and gives 52.
  return static_cast<int>(RoundHalfEven(static_cast<double>(percent) * whole / 100.0));
}

}  // namespace

std::string ReadIniText(const IniFile& ini, std::string_view section, std::string_view key,
                        std::string_view def) {
  return ini.ReadText(section, key, def);
}

double ReadIniNumber(const IniFile& ini, std::string_view section, std::string_view key, double def) {
  const auto v = ini.Find(section, key);
  if (!v) return def;
  // The text is cut to IniFile::kMaxText characters before Val reads it, so the number comes from
  // the same characters ReadIniText would return; a present key whose text is not a number still
  // gives Val's reading, not def.
  return Val(std::string_view(*v).substr(0, IniFile::kMaxText));
}

std::int16_t ClampLevel(std::int32_t level) {
  if (level <= 0) return 1;
  if (level >= 3) return 2;
  return static_cast<std::int16_t>(level);
}

std::int32_t ParseColour(std::string_view text) {
  std::string s(Trim(text));
  // Padding and cutting leave exactly six characters: "FF" becomes "0000FF" and "12345678" keeps
  // "345678".
  if (s.size() < 6) s.insert(0, 6 - s.size(), '0');
  s.erase(0, s.size() - 6);
  // Raised to upper case because HexPair reads only upper-case letters.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::int32_t blue = HexPair(std::string_view(s).substr(0, 2));
  const std::int32_t green = HexPair(std::string_view(s).substr(2, 2));
  const std::int32_t red = HexPair(std::string_view(s).substr(4, 2));
  // The text's first pair lands in the high byte, so the value equals the six digits read as one
  // hexadecimal number: "0080FF" gives 0x0080FF.
  return blue * 0x10000 + green * 0x100 + red;
}

std::string FormatColour(std::int32_t value) {
  // Masking to 24 bits turns -1 into "FFFFFF"; padding turns 0xFF into "0000FF", which ParseColour
  // reads back as 0xFF.
  std::string s = Hex(static_cast<std::uint32_t>(value) & 0xFFFFFFU);
  if (s.size() < 6) s.insert(0, 6 - s.size(), '0');
  return s;
}

std::array<std::int32_t, kColourSlots> DefaultColours() {
  // Slots not named in kColourElements stay 0, which WriteShutdownSettings treats as nothing to
  // write for slots below kFirstGridSlot.
  std::array<std::int32_t, kColourSlots> colours{};
  for (std::size_t i = 0; i < kColourElements.size(); ++i) {
    colours[static_cast<std::size_t>(kColourElements[i].Slot)] = kElementDefaults[i];
  }
  return colours;
}

std::span<const ColourElement> ColourElements() { return kColourElements; }

void FillPalette(Workcell& cell) {
  // Entry 0 holds 0 and the eight colours follow from entry 1.
  cell.Palette = {0, 0x000000, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
}

void FillSpindleAndFeedTables(Workcell& cell) {
  constexpr std::int32_t kTopSpindleStep = 255;  // the last step runs flat out, not 9 x 70 / 3
  // The loop runs over MillSpindle's length and writes that index into all four tables, so each of
  // them must hold at least as many entries.
  for (std::size_t i = 0; i < cell.MillSpindle.size(); ++i) {
    const double step = static_cast<double>(i);
    // Step i gives i x 70 / 3 rounded half to even: step 1 gives 23, step 2 gives 47, step 8 gives
    // 187; the last step takes kTopSpindleStep instead.
    const auto speed = i + 1 == cell.MillSpindle.size()
                           ? kTopSpindleStep
                           : static_cast<std::int32_t>(RoundHalfEven(step * 70.0 / 3.0));
    cell.MillSpindle[i] = speed;
    cell.LatheSpindle[i] = speed;
    // Step 0 gives 65551 - 6000 = 59551, step 1 gives 62551 and step 9 gives 65551 - 600 = 64951.
    const auto reload = static_cast<std::int32_t>(RoundHalfEven(65551.0 - 600000.0 / (100.0 * step + 100.0)));
    cell.MillFeed[i] = reload;
    cell.LatheFeed[i] = reload;
  }
  // Only the mill's step 0 is cleared; the lathe keeps 59551 there.
  cell.MillFeed[0] = 0;
}

void CopyDemoFiles(const IniFile& ini, const std::filesystem::path& programFolder, Prompts& prompts) {
  namespace fs = std::filesystem;
  const std::string defaultDir = (programFolder / "DemoDir").string();
  // Whether the key exists decides below how a missing folder is treated, so it is taken apart
  // from the text, which falls back to defaultDir.
  const bool isSet = ini.Find("System", "DemoDir").has_value();
  const std::string name = ReadIniText(ini, "System", "DemoDir", defaultDir);
  // A key that is present but blank switches copying off.
  if (Trim(name).empty()) return;
  const fs::path demoDir = FolderFromIni(Trim(name), programFolder);
  // Nothing is copied when the folder is the program folder itself, compared in normalised form
  // and without case.
  if (SameText(ComparableFolder(demoDir), ComparableFolder(programFolder))) return;

  const auto fail = [&](const std::string& what) {
    prompts.Message("Failed to copy demo files from " + what, "TESKA", MsgIcon::Exclamation);
  };
  std::error_code ec;
  // Only the default folder may be missing quietly; a set key naming a missing folder goes on to
  // the iterator, whose failure shows the message.
  if (!isSet && !fs::exists(demoDir, ec)) return;
  fs::directory_iterator it(demoDir, ec);
  // The message names the text as read, before trimming.
  if (ec) return fail(name);
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return fail(name);
    // Only regular files are copied; subfolders and their contents are left out.
    if (!it->is_regular_file(ec)) continue;
    const fs::path source = it->path();
    // A file of the same name in the program folder is replaced; the first file that fails ends
    // the copy with its own path in the message.
    fs::copy_file(source, programFolder / source.filename(), fs::copy_options::overwrite_existing, ec);
    if (ec) return fail(source.string());
  }
  // Reports an error left by the last increment when that increment ended the loop.
  if (ec) fail(name);
}

void LoadStartupSettings(Workcell& cell, IniFile& ini, const StartupEnvironment& env, Prompts& prompts) {
  const std::filesystem::path iniPath = env.ProgramFolder / "teska.ini";
  cell.IniPath = iniPath.string();
  // The ini is pointed at the program folder's teska.ini before anything is read, so the demo copy
  // and every later read use that file.
  ini.SetPath(iniPath);
  cell.StartingUp = true;

  CopyDemoFiles(ini, env.ProgramFolder, prompts);
  FillPalette(cell);
  // A missing "Level" key gives 2.
  cell.OperatingLevel = ClampLevel(ini.ReadInt("PulseBoard", "Level", 2));
  FillSpindleAndFeedTables(cell);

  cell.Colours = DefaultColours();
  for (int slot = 0; slot < kColourSlots; ++slot) {
    auto& colour = cell.Colours[static_cast<std::size_t>(slot)];
    // Each slot's default text is its formatted default value, so a missing key keeps the default:
    // slot 12 with no key reads back as its kElementDefaults entry.
    colour = ParseColour(ReadIniText(ini, kColoursSection, std::to_string(slot), FormatColour(colour)));
    // Only grid slots record their start value; WriteShutdownSettings compares against it so that
    // only changed grid colours are written.
    if (slot >= kFirstGridSlot) cell.ColoursAtStart[static_cast<std::size_t>(slot)] = colour;
  }

  cell.PrinterIndent = ReadInt16(ini, "Printer", "Indent", 5);
  // Writing the value straight back creates the key with 5 when it was missing.
  ini.WriteText("Printer", "Indent", std::to_string(cell.PrinterIndent));

  // Truth values keep the -1/0 convention whatever number the file holds.
  for (const auto& opt : kOptionKeys) {
    // A missing flag defaults to on, and any nonzero number, such as 1, is stored as -1.
    cell.Options[static_cast<std::size_t>(opt.Index)] =
        ini.ReadInt(kOptionsSection, opt.Key, -1) != 0 ? -1 : 0;
  }
  // Metric defaults to 1.
  cell.Metric = ReadInt16(ini, kOptionsSection, "Metric", 1);

  std::string face = ReadIniText(ini, kFontsSection, "Face", "");
  if (face.empty()) {
    // Arial is looked up without case and kept in the screen's own spelling; without it the first
    // screen font is used, and with no screen fonts the face stays empty.
    const auto arial = std::find_if(env.ScreenFonts.begin(), env.ScreenFonts.end(),
                                    [](const std::string& f) { return SameText(f, "Arial"); });
    if (arial != env.ScreenFonts.end()) {
      face = *arial;
    } else if (!env.ScreenFonts.empty()) {
      face = env.ScreenFonts.front();
    }
  }
  cell.Font.Face = face;
  // Only "True" in any case turns a flag on, so "Yes" or "1" read as off; bold defaults to on,
  // italic to off.
  cell.Font.Bold = SameText(ReadIniText(ini, kFontsSection, "Bold", "True"), "True") ? -1 : 0;
  cell.Font.Italic = SameText(ReadIniText(ini, kFontsSection, "Italic", "False"), "True") ? -1 : 0;
  // With an inner width of 12000 twips or more the default size is 10, below that 9.
  const std::int32_t defaultSize = env.MainInnerWidthTwips >= 12000 ? 10 : 9;
  std::int32_t size = ini.ReadInt(kFontsSection, "SIZE", defaultSize);
  // A size of nothing (or a broken number) would leave every grid unreadable.
  if (size <= 0 || size > 1000) size = defaultSize;
  cell.Font.Size = static_cast<float>(size);
}

void WriteShutdownSettings(const Workcell& cell, IniFile& ini) {
  for (const auto& opt : kOptionKeys) {
    // Flags are written as their numbers, so an on flag appears as "-1".
    ini.WriteText(kOptionsSection, opt.Key,
                  std::to_string(cell.Options[static_cast<std::size_t>(opt.Index)]));
  }
  ini.WriteText(kFontsSection, "Face", cell.Font.Face);
  ini.WriteText(kFontsSection, "Bold", cell.Font.Bold != 0 ? "True" : "False");
  ini.WriteText(kFontsSection, "Italic", cell.Font.Italic != 0 ? "True" : "False");
  ini.WriteText(kFontsSection, "SIZE", FormatFontSize(cell.Font.Size));
  for (int slot = 0; slot < kColourSlots; ++slot) {
    const auto i = static_cast<std::size_t>(slot);
    // Slots below kFirstGridSlot are written whenever they hold anything but 0, leaving a slot of
    // 0 as it stands in the file; grid slots are written only when they differ from their value at
    // start-up.
    const bool write =
        slot < kFirstGridSlot ? cell.Colours[i] != 0 : cell.Colours[i] != cell.ColoursAtStart[i];
    if (write) ini.WriteText(kColoursSection, std::to_string(slot), FormatColour(cell.Colours[i]));
  }
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine result;
  bool haveFile = false;
  for (const auto& arg : args) {
    // "-x…" is a switch; so is "/" with a letter or two ("/b"), the older
    // spelling. Anything else starting with "/" is an absolute path here.
    const bool slashSwitch =
        arg.size() >= 2 && arg.size() <= 3 && arg.front() == '/' && arg.find('/', 1) == std::string::npos;
    // A slash switch has two or three characters and no second slash: "/b" and "/bx" are switches,
    // "/bin" and "/a/" are paths; a lone "-" also counts as a switch, and an empty argument is
    // neither switch nor file.
    const bool isSwitch = !arg.empty() && (arg.front() == '-' || slashSwitch);
    if (isSwitch) {
      // Only "b" is recognised; any other switch, such as "-bx", is ignored.
      if (SameText(std::string_view(arg).substr(1), "b")) result.ServiceMenus = true;
    } else if (!haveFile && !arg.empty()) {
      // Later non-switch arguments are ignored once a file has been taken.
      result.FileToOpen = arg;
      haveFile = true;
    }
  }
  return result;
}

std::string_view DefaultLayout(std::string_view key) {
  for (const auto& d : kLayoutDefaults) {
    // The first key that matches without case wins.
    if (SameText(d.Key, key)) return d.Layout;
  }
  return {};
}

std::optional<PercentLayout> ParseLayout(std::string_view text) {
  std::array<int, 4> values{};
  for (int& value : values) {
    // Each of the four numbers needs text left: "1,68,51" fails on the fourth, while
    // "1,68,51,48,99" ignores what follows the fourth. Negative numbers pass here and are clamped
    // by PlaceRect.
    if (Trim(text).empty()) return std::nullopt;
    const auto comma = text.find(',');
    const auto number = ToInt16(Val(text.substr(0, comma)));
    if (!number) return std::nullopt;
    value = *number;
    // With no comma left the whole rest was the last number and the remaining text becomes empty.
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  return PercentLayout{values[0], values[1], values[2], values[3]};
}

std::optional<PercentLayout> ReadWindowLayout(IniFile& ini, std::string_view key) {
  const std::string_view def = DefaultLayout(key);
  // An unknown class returns before the file is read or written.
  if (def.empty()) return std::nullopt;
  std::string text = ReadIniText(ini, kWindowsSection, key, "");
  if (Trim(text).empty()) {
    // A blank stored text is replaced by the default, which is also written under the key.
    text = std::string(def);
    // A settings file that cannot be written must not keep the window from opening.
    try {
      ini.WriteText(kWindowsSection, key, text);
    } catch (const IoError&) {
    }
  }
  // A stored text that does not parse falls back to the default without the file being rewritten.
  if (auto layout = ParseLayout(text)) return layout;
  return ParseLayout(def);
}

PixelRect PlaceRect(const PercentLayout& layout, int innerWidth, int innerHeight) {
  // Negative inner sizes count as 0.
  innerWidth = std::max(innerWidth, 0);
  innerHeight = std::max(innerHeight, 0);
  const int left = Percent(layout.Left);
  const int top = Percent(layout.Top);
  // Width and height are capped so the window ends by the far edge: left 60 with width 68 gives
  // width 40.
  const int widthPercent = std::min(Percent(layout.Width), 100 - left);
  const int heightPercent = std::min(Percent(layout.Height), 100 - top);

  PixelRect r;
  // Example: layout 1,68,51,48 in a 1000 x 600 area gives width 680, height 288, X 10 and Y 306;
  // in a 100 x 50 area width and height rise to 120 and 80, and X and Y drop to 0.
  r.Width = std::max(PercentOf(widthPercent, innerWidth), kMinPlacedWidth);
  r.Height = std::max(PercentOf(heightPercent, innerHeight), kMinPlacedHeight);
  // Pulled back towards the corner so that a window raised to its least size
  // still lies inside the area whenever the area is large enough for it.
  r.X = std::max(0, std::min(PercentOf(left, innerWidth), innerWidth - r.Width));
  r.Y = std::max(0, std::min(PercentOf(top, innerHeight), innerHeight - r.Height));
  return r;
}

PixelRect CentreRect(int mainLeft, int mainTop, int mainInnerWidth, int mainInnerHeight, int dialogWidth,
                     int dialogHeight) {
  PixelRect r;
  // Halves round to even: an 801-wide area with a 300-wide dialog gives 501 / 2 = 250.5, which
  // becomes 250, then mainLeft is added.
  r.X = static_cast<int>(RoundHalfEven((mainInnerWidth - dialogWidth) / 2.0)) + mainLeft;
  r.Y = static_cast<int>(RoundHalfEven((mainInnerHeight - dialogHeight) / 2.0)) + mainTop;
  r.Width = dialogWidth;
  r.Height = dialogHeight;
  return r;
}

std::vector<float> AvailableFontSizes(float configured, const std::function<float(float)>& actualSize) {
  std::vector<float> sizes;
  // Counting whole steps keeps 0.1 from drifting over a hundred steps; a size
  // of 0 is no size at all and is not asked for.
  constexpr double kSmallest = 1e-4;
  for (int step = 0;; ++step) {
    // Request n is the configured size less n tenths: 10 asks 10, 9.9, ..., 0.1, a hundred
    // requests, and stops at step 100 where the request is 0; a configured size of 0 or less gives
    // an empty list.
    const double requested = static_cast<double>(configured) - step / 10.0;
    if (requested < kSmallest) break;
    const float obtained = actualSize(static_cast<float>(requested));
    // Only a repeat of the last added size is dropped, so a size reported again after a different
    // one is added a second time.
    if (sizes.empty() || obtained != sizes.back()) sizes.push_back(obtained);
  }
  return sizes;
}

}  // namespace teska::core
