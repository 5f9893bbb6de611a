// The cue cards of the main window: the Quarn Mill and Quarn Lathe cards, each
// shown while its Options item is on and a machine of its kind has its window,
// and the TESKA card, shown while its Options item is on (in full cell mode,
// which alone has TESKA programs). Closing one by hand turns its item off.
#pragma once

#include <cstdint>
#include <memory>

#include "core/CueCard.h"

namespace teska::core {
class Workcell;
}

namespace teska::ui {

class CueCardWindows {
 public:
  explicit CueCardWindows(core::Workcell& cell);
  ~CueCardWindows();

  core::CueCard& Mill() { return *m_mill; }
  core::CueCard& Lathe() { return *m_lathe; }
  core::CueCard& Teska() { return *m_teska; }
  // The card of a machine kind (Quarn Mill or Quarn Lathe), or null.
  core::CueCard* CardOf(std::int16_t machineKind);
  // Loads the cards that are wanted and unloads the others.
  void Sync();
  // The user closed the card: its Options item goes off (the caller unloads
  // it once the close event is over).
  void ClosedByUser(const core::WindowModel& card);
  // Placements to and from the workcell's project-file placements.
  void StorePlacements();
  void TakePlacements();

 private:
  core::Workcell* m_cell;
  std::unique_ptr<core::CueCard> m_mill;
  std::unique_ptr<core::CueCard> m_lathe;
  std::unique_ptr<core::CueCard> m_teska;
};

}  // namespace teska::ui
