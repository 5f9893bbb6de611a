// The DXF reader: an ASCII drawing (group code on one line, its value on the
// next) becomes a mill program whose layers are pens, with lines and arcs
// chained into paths, texts engraved and blocks called as subroutines, or a
// lathe profile. Every group's value is read, whatever its code, so drawings
// of every release read alike; entities that are not used are reported.
//
// Coordinates are drawing units taken as millimetres (inches when the header
// says so), each taken to one decimal place and to counts; the drawing's y
// axis is turned over. On the mill the drawing is placed on the blank: a
// drawing y of 0 lies on the blank's far edge (Y = BlankY) and y grows
// towards Y = 0, so the picture stands as drawn; block subroutines work
// relative to their insertion point.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cnc/CncProgram.h"
#include "import/ImportMove.h"

namespace teska::imports {

inline constexpr std::string_view kDxfPostprocessor = "DXF Postprocessor";
inline constexpr std::string_view kDxfErrorTitle = "DXF Error";
inline constexpr std::string_view kDxfNotValid = "File not valid";
inline constexpr std::string_view kDxfInvalidLayer = "Invalid layer name";
inline constexpr std::string_view kDxfUnsupported = "Un-supported entities have been ignored";
inline constexpr std::string_view kDxfNothing = "Nothing of interest was found";
inline constexpr std::string_view kDxfNothingElse = "Nothing else of interest was found";
inline constexpr std::string_view kDxfBeyondBounds = "Entities beyond object bounds have been ignored";

// The lathe profile's bounds: 66 mm along the axis, 16 mm of radius.
inline constexpr double kDxfLatheMaxX = 8800;
inline constexpr double kDxfLatheMaxY = 6400.0 / 3.0;

// A text's size as the engraving lays it out, in counts.
struct DxfTextSize {
  double Width = 0;
  double Height = 0;
};

struct DxfOptions {
  bool Lathe = false;
  // Mill: the layers of the LAYER table (pen n is layer n) and their pens.
  std::vector<std::string> Layers;
  std::vector<cnc::CncPen> Pens;
  bool RobotLoad = true;
  std::int32_t LoadPointX = 0;
  std::int32_t LoadPointY = 0;
  std::int32_t BlankY = 13333;
  // Lays out a text (font 1..19, orientation 1..4, height in counts); empty
  // with the reason in error when it cannot.
  std::function<std::optional<DxfTextSize>(std::string_view text, int font, int orientation, int height,
                                           std::string& error)>
      MeasureText;
  // Progress is reported after this many groups.
  long long ProgressEvery = 65536;
};

struct DxfOutcome {
  bool Ok = false;
  // Why the import ended without a result; the title is kDxfErrorTitle.
  std::string Failure;
  // Messages shown while the import goes on (kDxfUnsupported,
  // kDxfBeyondBounds), titled kDxfErrorTitle.
  std::vector<std::string> Warnings;
  // Lathe: the largest x of the profile, in counts.
  std::int32_t LastX = 0;
  // False when the target refused a move (the pipeline has its message).
  bool TargetRefused = false;
};

// The names of the LAYER table in file order; false when the file has no
// layer table (or none with a name): "File not valid".
bool ReadDxfLayers(std::string_view text, std::vector<std::string>& layers);

// Reads the drawing into target, from the moves after the program's start:
// the mill's main program and its block subroutines, or the lathe's profile.
DxfOutcome ReadDxf(std::string_view text, const DxfOptions& options, ImportTarget& target);

// The order the chaining cuts straight lines given as {x1, y1, x2, y2} from
// (x, y): each line's index, and whether it is cut from its second end.
std::vector<std::pair<std::size_t, bool>> DxfChainOrder(const std::vector<std::array<std::int32_t, 4>>& lines,
                                                        std::int32_t x, std::int32_t y);

// The style names' fonts ("STANDARD" 1 … "CYRILTLC" 19); 0 for another name.
int DxfStyleFont(std::string_view style);

}  // namespace teska::imports
