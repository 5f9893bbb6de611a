// The headless Cell Definition window: the two-column listing of devices and
// sub-devices with its row map, the Cell menu state and the commands that add,
// edit and delete entries, and the cell-definition section commands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/WindowModel.h"

namespace teska::core {
struct WindowFactory;
class Printer;
class KeystrokeSink;
}  // namespace teska::core

namespace teska::cell {

struct CellGridRow {
  std::string Column1;
  std::string Column2;
  // A device index (0..127), or 128 + sub-device index for a sub-device row.
  std::int16_t MapValue = 0;
};

// The windows whose Cell menu differs.
enum class CellMenuOwner { CellDefinition, Subroutine, Robot, Cnc, Expander };

// What the Cell menu shows; items by their index in the menu.
struct CellMenuState {
  std::vector<bool> Visible;  // items 0..21
  std::vector<bool> Enabled;  // items 0..21
  bool EditSeparatorVisible = false;
  bool DeleteVisible = false;
  std::string DeleteCaption;
  bool EditVisible = false;
  std::string EditCaption;
  bool ClearAllVisible = false;
};

// Chooses the USB address of a device being added; -1 when none was chosen.
class AddressChooser {
 public:
  virtual ~AddressChooser() = default;
  virtual std::int16_t ChooseAddress(std::int16_t kind) = 0;
};

// Where the window's part of a project listing goes; null: nowhere.
struct CellWindowServices {
  core::Printer* Printer = nullptr;
  core::KeystrokeSink* Keystrokes = nullptr;
};

class CellDefinitionEditor : public core::WindowModel {
 public:
  static constexpr std::int16_t kSubDeviceRowBase = 128;

  explicit CellDefinitionEditor(CellWindowServices services = {});

  // "Load" and "Save" read and write the section at the workcell's current file;
  // "Print" prints the listing's heading "Cell Definition"; "WritePrint" types
  // a page break (Ctrl+Enter) into the word processor.
  void RunCommand(std::string_view word) override;

  // Rebuilds rows and texts; at operating level 1 the window is unloaded instead.
  void RefreshCellGrid();
  const std::vector<CellGridRow>& Rows() const { return m_rows; }
  int CurrentRow() const { return m_currentRow; }
  void SetCurrentRow(int row);
  // The nearest row at or above the current row that starts an entry; -1 when
  // the grid is empty.
  int SelectedRow() const;
  std::string SelectedName() const;

  CellMenuState UpdateCellMenu(CellMenuOwner owner) const;

  // Cell menu items 0..10: asks for an address and installs the device.
  bool AddDevice(int menuIndex, AddressChooser& chooser);
  // Cell menu items 13..21: adds the sub-device and opens its panel.
  int AddSubDeviceFromMenu(int menuIndex);
  // Asks "Are you sure that you want to delete <name>" and deletes the entry.
  bool DeleteSelected();
  // Opens the selected sub-device's panel; false on a device row.
  bool EditSelected();
  // Asks "Are you sure you want to delete all sub-devices" and clears them.
  bool ClearAllSubDevicesAsked();

 protected:
  void OnUnload() override;

 private:
  CellWindowServices m_services;
  std::vector<CellGridRow> m_rows;
  int m_currentRow = 0;
};

// The cell definition's part of a printed listing: its heading at the margin
// column in bold underlined type, bold then as it was and underline off.
void PrintCellDefinitionHeading(core::Printer& printer, int margin);

// Sub-device kind of Cell menu items 13..21 (conveyor, index table, dispenser,
// analog width, digital width, analog height, digital height, digital sensor,
// analog sensor); 0 for other items.
std::int16_t SubDeviceKindOfMenuItem(int menuIndex);

void RegisterWindows(core::WindowFactory& factory, CellWindowServices services = {});

}  // namespace teska::cell
