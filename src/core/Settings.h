// Start-up and shut-down handling of teska.ini without any window: the keys read
// at the first activation, the keys written back at shut-down, the colour, palette,
// spindle and feed tables, the command line and the per-cent window layouts.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/IniFile.h"
#include "core/Prompts.h"
#include "core/Workcell.h"

namespace teska::core {

// --- teska.ini helpers --------------------------------------------------------

// The key's text or the default, at most IniFile::kMaxText (100) characters.
std::string ReadIniText(const IniFile& ini, std::string_view section, std::string_view key,
                        std::string_view def);
// Val of the key's text; the default only when the key is missing.
double ReadIniNumber(const IniFile& ini, std::string_view section, std::string_view key, double def);
// The operating level a "Level" value stands for: 0 and below -> 1, 3 and above -> 2.
std::int16_t ClampLevel(std::int32_t level);

// --- Colours ------------------------------------------------------------------

// A colour slot's text in teska.ini (six hexadecimal digits, blue first) as its
// &HBBGGRR value. Short texts are padded with zeros, long ones give their last
// six characters, a pair that is not hexadecimal reads as far as its digits go.
std::int32_t ParseColour(std::string_view text);
// Six upper-case hexadecimal digits, zero padded; only the low 24 bits are kept.
std::string FormatColour(std::int32_t value);
std::array<std::int32_t, kColourSlots> DefaultColours();

// The elements the Colours dialog edits, in the order of its list.
struct ColourElement {
  int Slot;
  const char* Name;
};
std::span<const ColourElement> ColourElements();

// Entries 1..8: black, red, green, yellow, blue, magenta, cyan, white (&HBBGGRR).
void FillPalette(Workcell& cell);
// Spindle steps 0, 23, 47, ..., 187 and 255 for step 9; timer reloads
// 65551 - 600000 / (100 i + 100), with step 0 of the mill set to 0.
void FillSpindleAndFeedTables(Workcell& cell);

// --- Start-up and shut-down ---------------------------------------------------

struct StartupEnvironment {
  std::filesystem::path ProgramFolder;
  std::vector<std::string> ScreenFonts;  // fonts the screen offers, in the platform's order
  int MainInnerWidthTwips = 15000;       // decides the default font size (>= 12000 -> 10 else 9)
};

// Copies every file of "DemoDir" ("System") into the program folder, unless the
// key is empty or names the program folder (compared without case). A failure
// shows "Failed to copy demo files from " + the folder or file and stops copying.
// When "DemoDir" is not set and its default folder does not exist there is
// nothing to copy and nothing is shown.
void CopyDemoFiles(const IniFile& ini, const std::filesystem::path& programFolder, Prompts& prompts);

// The settings part of the first activation, in order: IniPath (the ini is pointed
// at it), StartingUp, demo copy, palette, OperatingLevel, spindle/feed tables,
// colours, printer indent (written back), options, Metric, font.
void LoadStartupSettings(Workcell& cell, IniFile& ini, const StartupEnvironment& env, Prompts& prompts);
// Writes the options, the font and the colour slots at shut-down. Throws IoError
// when the file cannot be written.
void WriteShutdownSettings(const Workcell& cell, IniFile& ini);

// --- Command line -------------------------------------------------------------

struct CommandLine {
  std::string FileToOpen;
  bool ServiceMenus = false;
};
// args without argv[0]. The first argument that is not a switch is the file,
// exactly as given. Switches start with '-', or are '/' with one or two
// letters; any longer argument starting with '/' is an absolute path. "/b" or
// "-b" (any case) shows the service menus.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// --- Window placement ---------------------------------------------------------

// Left and width in per cent of the main window's inner width, top and height in
// per cent of its inner height.
struct PercentLayout {
  int Left = 0, Width = 0, Top = 0, Height = 0;
};
struct PixelRect {
  int X = 0, Y = 0, Width = 0, Height = 0;
};

// Smallest size PlaceRect gives a window, so that a very small main window still
// leaves its children a title bar and a row to grab.
inline constexpr int kMinPlacedWidth = 120;
inline constexpr int kMinPlacedHeight = 80;

// "1,68,51,48," and so on; empty when the key names no window class (any case).
std::string_view DefaultLayout(std::string_view key);
// Four numbers, each ended by a comma (the last comma may be missing); nullopt
// when fewer than four numbers are there or one is outside 16 bits.
std::optional<PercentLayout> ParseLayout(std::string_view text);
// The class's layout from "WINDOWS"; a missing or empty key gets the default
// written under it. A stored text that cannot be read gives the default (the
// file is left as it is). nullopt for an unknown class.
std::optional<PercentLayout> ReadWindowLayout(IniFile& ini, std::string_view key);
// Pixels of the per-cent layout in the main window's inner area. Per cents are
// kept within 0..100 and the window within the area; a window is never made
// smaller than kMinPlacedWidth x kMinPlacedHeight, so when the area is smaller
// than that the window starts at its corner and reaches past it.
PixelRect PlaceRect(const PercentLayout& layout, int innerWidth, int innerHeight);
// A dialog centred on the main window's inner area (may start left of or above
// the main window when the dialog is the larger).
PixelRect CentreRect(int mainLeft, int mainTop, int mainInnerWidth, int mainInnerHeight, int dialogWidth,
                     int dialogHeight);

// --- Fonts --------------------------------------------------------------------

// The sizes the display font really offers: from the configured size down by 0.1
// while above 0, adding the size actualSize(requested) reports whenever it differs
// from the one added before.
std::vector<float> AvailableFontSizes(float configured, const std::function<float(float)>& actualSize);

}  // namespace teska::core
