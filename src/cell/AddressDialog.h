// The rules of the "Device Address Selection" dialog: which of the eight USB
// addresses can be chosen for a device being added, which one is offered
// first, and what is remembered in teska.ini.
#pragma once

#include <array>
#include <cstdint>

#include "core/Workcell.h"

namespace teska::cell {

class AddressDialogModel {
 public:
  AddressDialogModel(core::Workcell& cell, std::int16_t kind);

  // A Corvin may not share an address with another arm's controller.
  bool Enabled(int address) const { return m_enabled[static_cast<std::size_t>(address)]; }
  // On activation: the remembered address of a Corvin or Osprane when it can
  // be taken, else -1. False (after "Unable to load more than 8 devices") when
  // no address can be chosen at all.
  bool Activate();
  int Selected() const { return m_selected; }
  void Select(int address);
  // "OK": the chosen address, remembered for a Corvin or Osprane; -1 when none.
  std::int16_t Ok();

 private:
  core::Workcell* m_cell;
  std::int16_t m_kind;
  std::array<bool, 8> m_enabled{};
  int m_selected = -1;
};

}  // namespace teska::cell
