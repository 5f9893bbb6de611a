/*
 * Builds the headless Cell Definition window. RefreshCellGrid turns the workcell's device list and
 * sub-devices into grid rows, each carrying a map value back to its entry. SelectedRow and the
 * Cell menu state are derived from those rows. The add, edit and delete commands change the
 * workcell and then rebuild the grid, so rows always follow the cell. RunCommand handles the
 * section words through the cell's current file and the optional printer and keystroke services.
 */
#include "cell/CellDefinitionEditor.h"

#include <array>

#include "cell/CellDefinitionSection.h"
#include "core/BinaryIo.h"
#include "core/KeystrokeSink.h"
#include "core/Printer.h"
#include "core/Prompts.h"
#include "core/WindowMenus.h"
#include "core/Workcell.h"

namespace teska::cell {
namespace {

using core::Workcell;
namespace sub = core::subkind;

// Cell menu items from kFirstSubDeviceItem onward, in menu order; SubDeviceKindOfMenuItem indexes
// it by offset.
constexpr std::array<std::int16_t, 9> kMenuSubKinds = {
    sub::kConveyor,           sub::kIndexTable,        sub::kDispenser,
    sub::kAnalogWidthGauge,   sub::kDigitalWidthGauge, sub::kAnalogHeightGauge,
    sub::kDigitalHeightGauge, sub::kDigitalSensor,     sub::kAnalogSensor};

// One grid line of a sub-device. Slot indexes the sub-device's connection arrays, and Suffix is
// passed to ConnectionText; a null Suffix shows the raw connected device number instead.
struct RoleRow {
  const char* Role;
  int Slot;
  const char* Suffix;
};

// The rows a sub-device shows, in order.
std::vector<RoleRow> RolesOf(const Workcell& cell, int index) {
  // Caller must pass an index inside SubDevices; it is not checked here.
  const core::SubDevice& s = cell.SubDevices[static_cast<std::size_t>(index)];
  // A connection in slot 3 switches a conveyor or index table to the single serial row in place of
  // start, stop and increment.
  const bool serial = cell.IsConnected(index, 3);
  switch (s.Kind) {
    case sub::kConveyor:
      if (serial) return {{"Serial From ", 3, " Latched Output"}};
      return {{"Start From ", 0, " Output"}, {"Stop From ", 1, " Output"}, {"Increment From ", 2, " Output"}};
    case sub::kIndexTable:
      if (serial) return {{"Serial From ", 3, " Latched Output"}, {"Zero Sensor To ", 4, " Input"}};
      return {{"Start From ", 0, " Output"},
              {"Stop From ", 1, " Output"},
              {"Increment From ", 2, " Output"},
              {"Zero Sensor To ", 4, " Input"}};
    case sub::kDispenser:
      return {{"Start From ", 0, " Output"},
              {"Free To ", 1, " Digital Input"},
              {"Mounted on Conveyor", 2, nullptr}};
    case sub::kAnalogWidthGauge:
      return {{"Open From ", 0, " Output"},
              {"Close From ", 1, " Output"},
              {"Potentiometer to ", 2, " Analog Input"}};
    case sub::kAnalogHeightGauge:
      return {{"Up From ", 0, " Output"},
              {"Down From ", 1, " Output"},
              {"Potentiometer to ", 2, " Analog Input"}};
    case sub::kDigitalSensor: return {{"Output to ", 0, " Digital Input"}};
    case sub::kAnalogSensor: return {{"Output to ", 0, " Analog Input"}};
    case sub::kDigitalWidthGauge:
    case sub::kDigitalHeightGauge:
      return {{"Start From ", 0, " Output"}, {"Read From ", 1, " Output"}, {"Out to ", 2, " Digital Input"}};
    default: return {};
  }
}

// Listing order of the sub-device kinds; gauges of both sorts share a group.
int ListingGroup(std::int16_t k) {
  // Kinds outside these groups get -1 and never appear in the grid.
  switch (k) {
    case sub::kConveyor: return 0;
    case sub::kIndexTable: return 1;
    case sub::kDispenser: return 2;
    case sub::kAnalogWidthGauge:
    case sub::kDigitalWidthGauge: return 3;
    case sub::kAnalogHeightGauge:
    case sub::kDigitalHeightGauge: return 4;
    case sub::kDigitalSensor: return 5;
    case sub::kAnalogSensor: return 6;
    default: return -1;
  }
}

}  // namespace

std::int16_t SubDeviceKindOfMenuItem(int menuIndex) {
  // Items outside the range give 0, which AddSubDeviceFromMenu treats as no sub-device. For
  // example, the first item plus 4 gives the digital width gauge.
  if (menuIndex < core::menu::kFirstSubDeviceItem || menuIndex > core::menu::kLastSubDeviceItem) return 0;
  return kMenuSubKinds[static_cast<std::size_t>(menuIndex - core::menu::kFirstSubDeviceItem)];
}

CellDefinitionEditor::CellDefinitionEditor(CellWindowServices services)
    : WindowModel(core::WindowKind::CellDefinition), m_services(services) {
  Caption = " Cell Definition";
}

// Rows are dropped on unload so that a reloaded window rebuilds them through RefreshCellGrid.
void CellDefinitionEditor::OnUnload() {
  m_rows.clear();
  m_currentRow = 0;
}

void CellDefinitionEditor::RunCommand(std::string_view word) {
  Workcell* cell = Cell();
  if (!cell) return;
  // Each word needs its service or file stream; when one is missing, or the word is unknown,
  // nothing happens.
  if (core::SameWord(word, "Load") && cell->File.Reader) {
    const CellDefinitionData data = ReadCellDefinitionData(*cell->File.Reader);
    ApplyCellDefinition(*cell, data, cell->File.Path);
    RefreshCellGrid();
  } else if (core::SameWord(word, "Save") && cell->File.Writer) {
    WriteCellDefinitionSection(*cell->File.Writer, *cell);
  } else if (core::SameWord(word, "Print") && m_services.Printer) {
    PrintCellDefinitionHeading(*m_services.Printer, cell->PrinterIndent);
  } else if (core::SameWord(word, "WritePrint") && m_services.Keystrokes) {
    m_services.Keystrokes->PressKey(core::Key::CtrlEnter);
    // Waits for the page break to be handled before returning, so later printing follows it.
    m_services.Keystrokes->WaitUntilProcessed();
  }
}

void PrintCellDefinitionHeading(core::Printer& printer, int margin) {
  // Bold goes back to what it was, but underline is always left off afterwards.
  const bool wasBold = printer.Bold();
  printer.SetBold(true);
  printer.SetUnderline(true);
  printer.Print(margin, "Cell Definition");
  printer.EndLine();
  printer.SetBold(wasBold);
  printer.SetUnderline(false);
}

void CellDefinitionEditor::RefreshCellGrid() {
  Workcell* cell = Cell();
  if (!cell) return;
  // At operating level 1 the rows are left as they were and the window is unloaded.
  if (cell->OperatingLevel == 1) {
    cell->UnloadWindow(*this);
    return;
  }
  m_rows.clear();
  for (std::size_t e = 0; e < cell->Devices.size(); ++e) {
    const core::DeviceEntry& d = cell->Devices[e];
    if (d.Kind == core::kind::kFree) continue;
    // Addresses 0..7 are shown 1-based, so address 0 reads "USB Device 1".
    const std::string where =
        d.Address >= 0 && d.Address <= 7 ? "USB Device " + std::to_string(d.Address + 1) : "Unknown device";
    m_rows.push_back({d.Name, where, static_cast<std::int16_t>(e)});
  }
  // Sub-devices are listed group by group and in index order within a group, so every conveyor
  // comes before any index table.
  for (int group = 0; group <= 6; ++group) {
    for (std::size_t i = 0; i < cell->SubDevices.size(); ++i) {
      const auto& s = cell->SubDevices[i];
      if (s.Kind == sub::kFree || ListingGroup(s.Kind) != group) continue;
      const int index = static_cast<int>(i);
      // Sub-device 5 maps to 133, above every device index, so the map value alone tells the two
      // row sorts apart.
      const auto map = static_cast<std::int16_t>(kSubDeviceRowBase + index);
      // Only the first row of an entry carries its name; SelectedRow walks back over the empty
      // first columns of the following rows.
      bool first = true;
      for (const RoleRow& role : RolesOf(*cell, index)) {
        std::string text = role.Role;
        if (role.Suffix) {
          text += cell->ConnectionText(index, role.Slot, role.Suffix);
        } else {
          // Without a suffix, the connected device is shown 1-based.
          text += " " + std::to_string(s.ConnDevice[static_cast<std::size_t>(role.Slot)] + 1);
        }
        m_rows.push_back({first ? cell->SubDeviceName(index) : std::string(), text, map});
        first = false;
      }
    }
  }
  // Keeps the current row on a real row after the grid shrinks, and at 0 when the grid is empty.
  if (m_currentRow >= static_cast<int>(m_rows.size())) m_currentRow = static_cast<int>(m_rows.size()) - 1;
  if (m_currentRow < 0) m_currentRow = 0;
  if (auto* host = cell->Services().host) host->RebuildStatusTables();
}

void CellDefinitionEditor::SetCurrentRow(int row) {
  if (row >= 0 && row < static_cast<int>(m_rows.size())) m_currentRow = row;
}

int CellDefinitionEditor::SelectedRow() const {
  if (m_rows.empty()) return -1;
  // From the current row it steps up to the entry's named first row; row 0 is always taken.
  int row = std::min(m_currentRow, static_cast<int>(m_rows.size()) - 1);
  while (row > 0 && m_rows[static_cast<std::size_t>(row)].Column1.empty()) --row;
  return row;
}

std::string CellDefinitionEditor::SelectedName() const {
  const int row = SelectedRow();
  return row < 0 ? std::string() : m_rows[static_cast<std::size_t>(row)].Column1;
}

CellMenuState CellDefinitionEditor::UpdateCellMenu(CellMenuOwner owner) const {
  CellMenuState m;
  // The menu has 22 items; all start visible and enabled.
  m.Visible.assign(22, true);
  m.Enabled.assign(22, true);
  m.Visible[11] = false;  // no item 11
  const bool deviceWindow = owner == CellMenuOwner::Cnc || owner == CellMenuOwner::Expander;
  // Items 2..10 can only be used from a CNC or expander window.
  for (int i = 2; i <= 10; ++i) m.Enabled[static_cast<std::size_t>(i)] = deviceWindow;
  if (owner == CellMenuOwner::CellDefinition) m.Visible[10] = false;
  m.Enabled[16] = deviceWindow;  // analog width gauge
  m.Enabled[18] = deviceWindow;  // analog height gauge
  const bool empty = m_rows.empty();
  // Items 12..21 are hidden while the grid has no rows.
  for (int i = 12; i <= 21; ++i) m.Visible[static_cast<std::size_t>(i)] = !empty;
  // Delete and Edit appear only in the Cell Definition and Subroutine windows, named after the
  // selected entry.
  if (!empty && (owner == CellMenuOwner::CellDefinition || owner == CellMenuOwner::Subroutine)) {
    const std::string name = SelectedName();
    m.EditSeparatorVisible = true;
    m.DeleteVisible = true;
    m.DeleteCaption = "&Delete " + name;
    const int row = SelectedRow();
    // Edit is offered only for sub-device rows.
    m.EditVisible = row >= 0 && m_rows[static_cast<std::size_t>(row)].MapValue >= kSubDeviceRowBase;
    m.EditCaption = "&Edit " + name;
  }
  return m;
}

bool CellDefinitionEditor::AddDevice(int menuIndex, AddressChooser& chooser) {
  Workcell* cell = Cell();
  if (!cell || menuIndex < 0 || menuIndex > 10) return false;
  const std::int16_t k = core::KindOfCellMenuItem(menuIndex);
  // The chosen address is stored in the cell before InstallDevice runs; -1 (cancelled) returns
  // before anything is installed.
  cell->PendingAddress = -1;
  cell->PendingAddress = chooser.ChooseAddress(k);
  if (cell->PendingAddress == -1) return false;
  int entry = -1;
  const bool installed = cell->InstallDevice(k, entry);
  // The grid is rebuilt even when the install is refused.
  RefreshCellGrid();
  return installed;
}

int CellDefinitionEditor::AddSubDeviceFromMenu(int menuIndex) {
  Workcell* cell = Cell();
  const std::int16_t k = SubDeviceKindOfMenuItem(menuIndex);
  // Menu items that are not sub-device items return -1 without changing the cell.
  if (!cell || k == 0) return -1;
  const int index = cell->AddSubDevice(k);
  RefreshCellGrid();
  return index;
}

bool CellDefinitionEditor::DeleteSelected() {
  Workcell* cell = Cell();
  const int row = SelectedRow();
  if (!cell || row < 0) return false;
  const CellGridRow& r = m_rows[static_cast<std::size_t>(row)];
  core::Prompts* prompts = cell->Services().prompts;
  // Without a prompts service the delete goes ahead without asking.
  if (prompts && prompts->MessageBox("Are you sure that you want to delete " + r.Column1, "TESKA",
                                     core::MsgButtons::YesNo, core::MsgIcon::Question) != core::Answer::Yes) {
    return false;
  }
  // The map value decides which table is changed: 128 and above clears a sub-device, and anything
  // lower deletes a device.
  if (r.MapValue >= kSubDeviceRowBase) {
    cell->ClearSubDevice(r.MapValue - kSubDeviceRowBase);
  } else {
    cell->DeleteDevice(r.MapValue);
  }
  RefreshCellGrid();
  return true;
}

bool CellDefinitionEditor::EditSelected() {
  Workcell* cell = Cell();
  const int row = SelectedRow();
  if (!cell || row < 0) return false;
  const std::int16_t map = m_rows[static_cast<std::size_t>(row)].MapValue;
  // Device rows have no panel, so nothing is opened for them.
  if (map < kSubDeviceRowBase) return false;
  cell->EditSubDevice(map - kSubDeviceRowBase);
  RefreshCellGrid();
  return true;
}

bool CellDefinitionEditor::ClearAllSubDevicesAsked() {
  Workcell* cell = Cell();
  if (!cell) return false;
  core::Prompts* prompts = cell->Services().prompts;
  // As with DeleteSelected, a missing prompts service skips the question.
  if (prompts && prompts->MessageBox("Are you sure you want to delete all sub-devices", "TESKA",
                                     core::MsgButtons::YesNo, core::MsgIcon::Question) != core::Answer::Yes) {
    return false;
  }
  cell->ClearAllSubDevices();
  RefreshCellGrid();
  return true;
}

void RegisterWindows(core::WindowFactory& factory, CellWindowServices services) {
  // Each call creates a new editor holding its own copy of the services.
  factory.CellDefinition = [services](core::WindowKind) {
    return std::make_unique<CellDefinitionEditor>(services);
  };
}

}  // namespace teska::cell
