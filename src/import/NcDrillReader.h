// The NC-drill (Excellon) reader (mill): tool selections and hole
// coordinates become peck-drilling cycles (G83), one pen row per tool.
//
// The header's INCH or METRIC (with LZ or TZ and a digit pattern such as
// 000.000), the body's M71 and M72 and decimal coordinates are read as the
// file declares them; INCH without a digit pattern, and a file that declares
// nothing, are read as whole thousandths of an inch, and the report says so.
// Comments, header settings (FMAT, ICI, ...) and codes that drill nothing are
// passed over with a report entry, never read as tools or coordinates.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cnc/CncProgram.h"
#include "import/ImportMove.h"

namespace teska::imports {

inline constexpr std::string_view kNcDrillPostprocessor = "NC Drill Postprocessor";
inline constexpr std::string_view kNcDrillNotValid = "File not valid";
// The most tool rows; a larger tool number selects nothing.
inline constexpr int kNcDrillMaxTools = 99;

struct NcDrillTools {
  // One row per line that starts with "T" (tool n uses row n), at least as
  // many as the highest tool number such a line names, at most
  // kNcDrillMaxTools.
  int Rows = 0;
  // Counts of the diameters the file defines (T1C0.035), by tool number - 1;
  // 0 where none.
  std::vector<std::int16_t> Sizes;
};
NcDrillTools NcDrillToolRows(std::string_view text);
// "1", "2", ...
std::vector<std::string> NcDrillRowNames(int rows);
// The pens before the dialog opens: a tool's defined diameter becomes its
// ToolSize.
void NcDrillOpeningPens(std::vector<cnc::CncPen>& pens, const NcDrillTools& tools);

struct NcDrillOptions {
  std::vector<cnc::CncPen> Pens;  // row n is Pens[n - 1]
  std::int32_t BlankY = 13333;
  long long ProgressEvery = 4096;
};

// Reads the holes into target. False only when the target refused a move.
bool ReadNcDrill(std::string_view text, const NcDrillOptions& options, ImportTarget& target);

}  // namespace teska::imports
