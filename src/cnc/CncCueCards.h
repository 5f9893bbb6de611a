// The G and M codes of the Quarn Mill and the Quarn Lathe, as their cue cards
// list them (blank rows separate the G codes from the M codes).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/CueCard.h"

namespace teska::core {
class Workcell;
}

namespace teska::cnc {

// The mill card's rows have help topics 800 upward (row + 799).
inline constexpr int kMillCueHelpBase = 799;

std::unique_ptr<core::CueCard> MakeMillCueCard();
std::unique_ptr<core::CueCard> MakeLatheCueCard();

// Whether the card of a machine kind (Quarn Mill or Quarn Lathe) is shown: its
// Options item is on and a window of that kind of machine is loaded.
bool CueCardWanted(const core::Workcell& cell, std::int16_t machineKind);
// The key of a card's placement in the project file for one device entry.
std::string CueCardPlacementKey(const core::CueCard& card, std::size_t entry);
// The cards' placements go into the project file once per machine of their
// kind; a card takes back the placement of the first machine of its kind.
void StoreCueCardPlacement(core::Workcell& cell, const core::CueCard& card, std::int16_t machineKind);
void TakeCueCardPlacement(const core::Workcell& cell, core::CueCard& card, std::int16_t machineKind);

}  // namespace teska::cnc
