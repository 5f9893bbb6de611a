/*
 * Tracks a loaded flag so each window's load and unload hooks run once per change of state.
 * Creates each window for a table kind with the maker the factory holds for that kind, or as a
 * plain WindowModel when it holds none.
 */
#include "core/WindowModel.h"

#include <algorithm>
#include <cctype>

#include "core/Text.h"

namespace teska::core {

void WindowModel::Load() {
  if (m_loaded) return;
  m_loaded = true;
  OnLoad();
}

void WindowModel::Unload() {
  if (!m_loaded) return;
  OnUnload();
  m_loaded = false;
  // The timer goes off with the unload, so a window that is loaded again starts with its timer
  // stopped until its owner turns it back on.
  TimerEnabled = false;
}

std::unique_ptr<WindowModel> WindowFactory::Create(WindowKind kind) const {
  const std::function<std::unique_ptr<WindowModel>(WindowKind)>* make = nullptr;
  switch (kind) {
    case WindowKind::Robot: make = &Robot; break;
    case WindowKind::RobotXyz: make = &RobotXyz; break;
    case WindowKind::Cnc: make = &Cnc; break;
    case WindowKind::Expander: make = &Expander; break;
    case WindowKind::Subroutine: make = &Subroutine; break;
    case WindowKind::CellDefinition: make = &CellDefinition; break;
    default: break;  // the single windows are built by their owners
  }
  // A kind whose maker is an empty std::function, and every single-window kind, falls through to a
  // plain shell.
  if (make && *make) return (*make)(kind);
  return std::make_unique<WindowModel>(kind);
}

bool SameWord(std::string_view a, std::string_view b) { return SameText(a, b); }

}  // namespace teska::core
