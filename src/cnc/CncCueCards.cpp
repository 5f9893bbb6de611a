/*
 * Builds the mill and lathe cue cards from fixed tables of G and M codes, decides whether a card
 * should be shown, and moves a card's window placement to and from the workcell's placement map.
 * MillRows and LatheRows feed MakeMillCueCard and MakeLatheCueCard, and only the mill card is
 * given the help base. CueCardWanted reads the Options item for the kind, then scans the paired
 * machine and window slots. StoreCueCardPlacement writes under one key per matching device entry,
 * and TakeCueCardPlacement reads only the first matching entry's key, so both must build keys
 * through CueCardPlacementKey.
 */
#include "cnc/CncCueCards.h"

#include <utility>
#include <vector>

#include "core/DeviceKinds.h"
#include "core/Workcell.h"

namespace teska::cnc {

namespace {

using Rows = std::vector<core::CueCardRow>;

// Each row's help topic follows from its position (row + 799, so the first row is 800), which
// means inserting or reordering rows here shifts the topic of every later row, blank separator
// included.
Rows MillRows() {
  return {{"G00", "Rapid Positioning, Point-to-Point"},
          {"G01", "Linear Interpolation"},
          {"G02", "Circular Interpolation Arc, CW"},
          {"G03", "Circular Interpolation Arc, CCW"},
          {"G04", "Dwell"},
          {"G05", "End Subroutine"},
          {"G06", "End Loop"},
          {"G28", "Subroutine Start"},
          {"G36", "Face Milling Cycle"},
          {"G38", "Pause for Input"},
          {"G39", "Set Output"},
          {"G65", "Call Subroutine"},
          {"G70", "Imperial"},
          {"G71", "Metric (Default)"},
          {"G73", "Loop Cycle"},
          {"G81", "Drilling Cycle"},
          {"G82", "Drilling Cycle with Dwell"},
          {"G83", "Peck Cycle with Dwell"},
          {"G90", "Absolute programming (Default)"},
          {"G91", "Incremental programming"},
          {"G92", "Shift Zero Datum"},
          {"G98", "Configure Engrave"},
          {"G99", "Engrave Text"},
          {"", ""},
          {"M00", "Program Pause"},
          {"M02", "End of Program"},
          {"M03", "Spindle Clockwise"},
          {"M04", "Spindle Counter-Clockwise"},
          {"M05", "Spindle Off"},
          {"M08", "Air On"},
          {"M09", "Air Off"},
          {"M68", "Clamp Work-Piece"},
          {"M69", "Unclamp Work-Piece"}};
}

// The lathe list has its own G codes (G25, G33) and fewer M codes, and its card is built without
// the help base.
Rows LatheRows() {
  return {{"G00", "Rapid Positioning, Point-to-Point"},
          {"G01", "Linear Interpolation"},
          {"G02", "Circular Interpolation Arc, CW"},
          {"G03", "Circular Interpolation Arc, CCW"},
          {"G04", "Dwell"},
          {"G05", "End Subroutine"},
          {"G06", "End Loop"},
          {"G25", "Profile Cutting"},
          {"G28", "Subroutine Start"},
          {"G33", "Thread cutting"},
          {"G38", "Pause for Input"},
          {"G39", "Set Output"},
          {"G65", "Call Subroutine"},
          {"G70", "Imperial"},
          {"G71", "Metric (Default)"},
          {"G73", "Loop Cycle"},
          {"G83", "Peck Cycle with Dwell"},
          {"G90", "Absolute programming"},
          {"G91", "Incremental programming"},
          {"G92", "Shift Zero Datum"},
          {"", ""},
          {"M00", "Program Pause"},
          {"M02", "End of Program"},
          {"M03", "Spindle On"},
          {"M05", "Spindle Off"},
          {"M68", "Clamp Work-Piece"},
          {"M69", "Unclamp Work-Piece"}};
}

}  // namespace

std::unique_ptr<core::CueCard> MakeMillCueCard() {
  return std::make_unique<core::CueCard>("Quarn Mill Cue Card", "MillCue", MillRows(), kMillCueHelpBase);
}

std::unique_ptr<core::CueCard> MakeLatheCueCard() {
  return std::make_unique<core::CueCard>("Quarn Lathe Cue Card", "LatheCue", LatheRows());
}

bool CueCardWanted(const core::Workcell& cell, std::int16_t machineKind) {
  // Every kind other than the lathe reads the mill's Options item.
  const int option = machineKind == core::kind::kQuarnLathe ? core::option::kShowLatheCueCard
                                                            : core::option::kShowMillCueCard;
  // With the item off, no window is looked at.
  if (cell.Options[static_cast<std::size_t>(option)] == 0) return false;
  // The scan stops at the shorter of the two vectors, so a machine without a window slot never
  // counts; a slot counts only when it is in use (Free is 0), of this kind, and its window exists
  // and is loaded.
  for (std::size_t slot = 0; slot < cell.CncMachines.size() && slot < cell.CncWindows.size(); ++slot) {
    if (cell.CncMachines[slot].Free == 0 && cell.CncMachines[slot].Kind == machineKind &&
        cell.CncWindows[slot] && cell.CncWindows[slot]->Loaded())
      return true;
  }
  return false;
}

std::string CueCardPlacementKey(const core::CueCard& card, std::size_t entry) {
  // For a card whose role is R and device entry 3 the key is R:3, so each card and entry pair has
  // its own map entry.
  return card.Role() + ":" + std::to_string(entry);
}

void StoreCueCardPlacement(core::Workcell& cell, const core::CueCard& card, std::int16_t machineKind) {
  for (std::size_t e = 0; e < cell.Devices.size(); ++e) {
    // The same placement is written under every entry of the kind, replacing whatever each key
    // held.
    if (cell.Devices[e].Kind == machineKind)
      cell.OtherPlacements[CueCardPlacementKey(card, e)] = card.SavedPlacement;
  }
}

void TakeCueCardPlacement(const core::Workcell& cell, core::CueCard& card, std::int16_t machineKind) {
  for (std::size_t e = 0; e < cell.Devices.size(); ++e) {
    if (cell.Devices[e].Kind != machineKind) continue;
    const auto it = cell.OtherPlacements.find(CueCardPlacementKey(card, e));
    card.SavedPlacement = it != cell.OtherPlacements.end() ? it->second : std::array<std::int16_t, 4>{};
    // Only the first entry of the kind is consulted; when its key is absent the placement becomes
    // all zeros rather than falling back to a later entry.
    return;
  }
  // No device of this kind in the cell: the placement is zeroed too.
  card.SavedPlacement = {};
}

}  // namespace teska::cnc
