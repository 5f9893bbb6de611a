// The Cell menu's items as the desktop program runs them: every window's Cell
// menu acts on the one cell definition editor, and the editor's menu state is
// copied onto the shared menus before the menu bar draws them.
#pragma once

#include "cell/CellDefinitionEditor.h"
#include "core/WindowMenus.h"

namespace teska::core {
class Workcell;
}

namespace teska::ui {

// The workcell's cell definition editor; null when its window is a plain shell
// (a workcell built without the cell windows).
cell::CellDefinitionEditor* CellEditorOf(core::Workcell& cell);

// Cell menu item index: 0..10 add a device at the address chooser picks, 13..21
// add a sub-device and open its panel. True when the cell may have changed.
bool RunCellMenuItem(cell::CellDefinitionEditor& editor, int index, cell::AddressChooser& chooser);

// The edit items below the Cell menu as the cell definition and subroutine
// windows show them: 1 deletes and 2 edits the selected entry, 3 clears every
// sub-device (each after its question). A device window's own "&Delete" item
// deletes that window's device and is not routed here. True when the cell may
// have changed.
bool RunCellEditMenuItem(cell::CellDefinitionEditor& editor, int index);

// Which set of Cell menu rules a window of this kind follows.
cell::CellMenuOwner CellMenuOwnerOf(core::WindowKind kind);

// Copies the editor's Cell menu state for a window of this kind onto the
// shared menus: items 0..21 shown and enabled as the state says; for the cell
// definition and subroutine windows also the "&Delete"/"&Edit" items with the
// selected entry's name. The edit items of device windows are left as they are.
void ApplyCellMenuState(const cell::CellMenuState& state, core::WindowKind kind, core::WindowMenus& menus);

}  // namespace teska::ui
