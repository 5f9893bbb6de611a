/*
 * Owns the three cue cards and decides, from the workcell's Options and state, which of them are
 * loaded as windows. The mill and lathe cards use cnc helpers both for whether they are wanted and
 * for their placements. The TESKA card depends on its own option and keeps its placement in the
 * workcell's OtherPlacements under its role. ClosedByUser only clears an option, so the card is
 * unloaded by the caller or by the next Sync.
 */
#include "ui/cnc/CueCardWindows.h"

#include "cnc/CncCueCards.h"
#include "core/DeviceKinds.h"
#include "core/Workcell.h"
#include "language/TeskaCueCard.h"

namespace teska::ui {

CueCardWindows::CueCardWindows(core::Workcell& cell)
    : m_cell(&cell),
      m_mill(cnc::MakeMillCueCard()),
      m_lathe(cnc::MakeLatheCueCard()),
      m_teska(language::MakeTeskaCueCard(language::Statements())) {
  m_mill->SetCell(&cell);
  m_lathe->SetCell(&cell);
  m_teska->SetCell(&cell);
}

CueCardWindows::~CueCardWindows() = default;

core::CueCard* CueCardWindows::CardOf(std::int16_t machineKind) {
  if (machineKind == core::kind::kQuarnMill) return m_mill.get();
  if (machineKind == core::kind::kQuarnLathe) return m_lathe.get();
  return nullptr;
}

void CueCardWindows::Sync() {
  for (const std::int16_t kind : {core::kind::kQuarnMill, core::kind::kQuarnLathe}) {
    // CardOf returns a card for both kinds iterated here, so this dereference holds.
    core::CueCard& card = *CardOf(kind);
    const bool wanted = cnc::CueCardWanted(*m_cell, kind);
    if (wanted && !card.Loaded()) {
      m_cell->LoadWindow(card);
    } else if (!wanted && card.Loaded()) {
      m_cell->UnloadWindow(card);
    }
  }
  // At operating level 1 the TESKA card stays unloaded even with its option on.
  const bool teska = m_cell->Options[core::option::kShowTeskaCueCard] != 0 && m_cell->OperatingLevel != 1;
  if (teska && !m_teska->Loaded()) {
    m_cell->LoadWindow(*m_teska);
  } else if (!teska && m_teska->Loaded()) {
    m_cell->UnloadWindow(*m_teska);
  }
}

void CueCardWindows::ClosedByUser(const core::WindowModel& card) {
  if (&card == m_mill.get()) m_cell->Options[core::option::kShowMillCueCard] = 0;
  if (&card == m_lathe.get()) m_cell->Options[core::option::kShowLatheCueCard] = 0;
  if (&card == m_teska.get()) m_cell->Options[core::option::kShowTeskaCueCard] = 0;
}

void CueCardWindows::StorePlacements() {
  cnc::StoreCueCardPlacement(*m_cell, *m_mill, core::kind::kQuarnMill);
  cnc::StoreCueCardPlacement(*m_cell, *m_lathe, core::kind::kQuarnLathe);
  // Only a loaded TESKA card records its placement; an unloaded one leaves the stored entry as it
  // was.
  if (m_teska->Loaded()) m_cell->OtherPlacements[m_teska->Role()] = m_teska->SavedPlacement;
}

void CueCardWindows::TakePlacements() {
  cnc::TakeCueCardPlacement(*m_cell, *m_mill, core::kind::kQuarnMill);
  cnc::TakeCueCardPlacement(*m_cell, *m_lathe, core::kind::kQuarnLathe);
  const auto it = m_cell->OtherPlacements.find(m_teska->Role());
  // With no stored entry the placement becomes all zeros, replacing whatever the card held before.
  m_teska->SavedPlacement = it != m_cell->OtherPlacements.end() ? it->second : std::array<std::int16_t, 4>{};
}

}  // namespace teska::ui
