/*
 * Routes Cell menu clicks to the cell definition editor by item index and copies the editor's Cell
 * menu state onto the shared menus. Both Run functions tell the caller whether to treat the cell
 * as changed. Indices outside the known ranges do nothing and return false.
 */
#include "ui/cell/CellMenuActions.h"

#include "core/Workcell.h"

namespace teska::ui {

// Null both when the window is not a CellDefinitionEditor and when there is no window.
cell::CellDefinitionEditor* CellEditorOf(core::Workcell& cell) {
  return dynamic_cast<cell::CellDefinitionEditor*>(cell.CellDefinitionWindow.get());
}

bool RunCellMenuItem(cell::CellDefinitionEditor& editor, int index, cell::AddressChooser& chooser) {
  if (index >= 0 && index <= 10) return editor.AddDevice(index, chooser);
  if (index >= core::menu::kFirstSubDeviceItem && index <= core::menu::kLastSubDeviceItem) {
    // A sub-device left without any connection was discarded, but the panel
    // may still have shown it: the grid is refreshed either way.
    editor.AddSubDeviceFromMenu(index);
    return true;
  }
  // Indices between the device and sub-device ranges, and any outside both, fall through here.
  return false;
}

bool RunCellEditMenuItem(cell::CellDefinitionEditor& editor, int index) {
  switch (index) {
    case core::menu::kCellDelete: return editor.DeleteSelected();
    case core::menu::kCellEdit: return editor.EditSelected();
    case core::menu::kCellClearAll: return editor.ClearAllSubDevicesAsked();
    default: return false;
  }
}

cell::CellMenuOwner CellMenuOwnerOf(core::WindowKind kind) {
  switch (kind) {
    case core::WindowKind::Subroutine: return cell::CellMenuOwner::Subroutine;
    case core::WindowKind::Robot: return cell::CellMenuOwner::Robot;
    case core::WindowKind::Cnc: return cell::CellMenuOwner::Cnc;
    case core::WindowKind::Expander: return cell::CellMenuOwner::Expander;
    default: return cell::CellMenuOwner::CellDefinition;
  }
}

void ApplyCellMenuState(const cell::CellMenuState& state, core::WindowKind kind, core::WindowMenus& menus) {
  core::Menu& items = menus.Cell;
  // Stops at the shorter of the menu and the state, so items past the state's length keep their
  // previous flags.
  for (std::size_t i = 0; i < items.size() && i < state.Visible.size(); ++i) {
    items[i].Visible = state.Visible[i];
    items[i].Enabled = state.Enabled[i];
  }
  if (kind != core::WindowKind::CellDefinition && kind != core::WindowKind::Subroutine) return;
  core::Menu& edit = menus.CellEdit;
  // A CellEdit menu too short to hold the clear-all item is left untouched.
  if (edit.size() <= static_cast<std::size_t>(core::menu::kCellClearAll)) return;
  edit[core::menu::kCellEditSeparator].Visible = state.EditSeparatorVisible;
  edit[core::menu::kCellDelete].Visible = state.DeleteVisible;
  // An empty caption from the state falls back to the bare "&Delete " with its trailing space.
  edit[core::menu::kCellDelete].Caption = state.DeleteCaption.empty() ? "&Delete " : state.DeleteCaption;
  edit[core::menu::kCellEdit].Visible = state.EditVisible;
  edit[core::menu::kCellEdit].Caption = state.EditCaption.empty() ? "&Edit " : state.EditCaption;
  edit[core::menu::kCellClearAll].Visible = state.ClearAllVisible;
}

}  // namespace teska::ui
