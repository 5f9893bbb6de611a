/*
 * Holds the state of the address dialog for a device being added. The constructor marks all eight
 * addresses free, and for a Corvin it then disables each address held by an arm. Activate may
 * preselect an address remembered under teska.ini's PulseBoard section, Select changes the choice
 * within the enabled set, and Ok writes the choice back; the calls are meant in that order.
 */
#include "cell/AddressDialog.h"

#include "core/IniFile.h"
#include "core/Prompts.h"

namespace teska::cell {
namespace {

// Only Corvin and Osprane have a remembered key; null means nothing is read or written.
const char* RememberedKey(std::int16_t k) {
  if (k == core::kind::kCorvin) return "CorAddr";
  if (k == core::kind::kOsprane) return "OspAddr";
  return nullptr;
}

}  // namespace

AddressDialogModel::AddressDialogModel(core::Workcell& cell, std::int16_t kind)
    : m_cell(&cell), m_kind(kind) {
  m_enabled.fill(true);
  // Only a Corvin being added loses addresses; other kinds keep all eight.
  if (kind != core::kind::kCorvin) return;
  for (const auto& e : cell.Devices) {
    const bool arm = e.Kind == core::kind::kCorvin || e.Kind == core::kind::kOsprane ||
                     e.Kind == core::kind::kKelvarn1 || e.Kind == core::kind::kKelvarn2;
    if (arm && e.Address >= 0 && e.Address <= 7) m_enabled[static_cast<std::size_t>(e.Address)] = false;
  }
}

bool AddressDialogModel::Activate() {
  if (const char* key = RememberedKey(m_kind)) {
    const core::IniFile* ini = m_cell->Services().ini;
    const int remembered = ini ? ini->ReadInt("PulseBoard", key, -1) : -1;
    // A remembered value is used only when it is in 0..7 and enabled; a missing ini or key reads
    // as -1, so nothing is preselected.
    if (remembered >= 0 && remembered <= 7 && Enabled(remembered)) {
      m_selected = remembered;
      return true;
    }
  }
  // Succeeds while any address is enabled, even with nothing selected yet.
  for (bool e : m_enabled)
    if (e) return true;
  if (auto* prompts = m_cell->Services().prompts) prompts->Message("Unable to load more than 8 devices");
  return false;
}

void AddressDialogModel::Select(int address) {
  if (address >= 0 && address <= 7 && Enabled(address)) m_selected = address;
}

std::int16_t AddressDialogModel::Ok() {
  // Nothing is remembered when no address was chosen.
  if (m_selected < 0) return -1;
  if (const char* key = RememberedKey(m_kind)) {
    if (core::IniFile* ini = m_cell->Services().ini)
      ini->WriteText("PulseBoard", key, std::to_string(m_selected));
  }
  return static_cast<std::int16_t>(m_selected);
}

}  // namespace teska::cell
