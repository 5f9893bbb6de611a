/*
 * Keeps the workcell's tables in step: each used entry of Devices names a slot of its family table
 * (Robots, CncMachines or Expanders) by TableIndex, and that record names the entry back by
 * EntryIndex. Each family table has a window vector of equal length, robots also an XYZ window and
 * view per slot, and Subroutines likewise. Freed slots are marked Free -1 instead of erased, so
 * indexes held elsewhere stay valid, and every table keeps element 0. Windows are loaded and
 * unloaded only through LoadWindow and UnloadWindow, which tell the host; any absent service is
 * skipped.
 */
#include "core/Workcell.h"

#include <map>

#include "core/DeviceChannels.h"
#include "core/IniFile.h"
#include "core/MachineDriver.h"
#include "core/Numbers.h"
#include "core/Prompts.h"

namespace teska::core {
namespace {

// Sets the busy pointer for the life of the object.
class BusyPointer {
 public:
  // With no prompts service the pointer is left alone; otherwise the destructor resets it on every
  // way out of the scope, including the early false return of InstallDevice.
  explicit BusyPointer(Prompts* prompts) : m_prompts(prompts) {
    if (m_prompts) m_prompts->SetBusy(true);
  }
  ~BusyPointer() {
    if (m_prompts) m_prompts->SetBusy(false);
  }
  BusyPointer(const BusyPointer&) = delete;
  BusyPointer& operator=(const BusyPointer&) = delete;

 private:
  Prompts* m_prompts;
};

// Falls back to def in three cases: no ini file, no such key in the section, or text that ToInt16
// gives no value for.
std::int16_t IniInt16(const IniFile* ini, std::string_view section, std::string_view key, std::int16_t def) {
  if (!ini) return def;
  const auto text = ini->Find(section, key);
  if (!text) return def;
  return ToInt16(Val(*text)).value_or(def);
}

}  // namespace

// Builds every table at one element with its window, so CheckInvariants holds from construction.
Workcell::Workcell(WorkcellServices services, WindowFactory factory)
    : m_services(services), m_factory(std::move(factory)) {
  CreateTables();
}

// Each window learns its cell and its index in its table here; MakeCurrent later reads that index
// back to set the current slot.
std::unique_ptr<WindowModel> Workcell::MakeWindow(WindowKind k, std::size_t slot) {
  auto window = m_factory.Create(k);
  window->SetCell(this);
  window->SetSlot(static_cast<int>(slot));
  return window;
}

// Leaves every family table, its window vector and Subroutines at exactly one element with a
// window at slot 0, which the length rules of CheckInvariants require.
void Workcell::CreateTables() {
  CellDefinitionWindow = MakeWindow(WindowKind::CellDefinition);
  CellDefinitionWindow->Caption = " Cell Definition";
  SubDevices.assign(1, SubDevice{});
  Devices.assign(1, DeviceEntry{});
  Robots.assign(1, DeviceRecord{});
  RobotWindows.clear();
  RobotWindows.push_back(MakeWindow(WindowKind::Robot));
  RobotXyzWindows.clear();
  RobotXyzWindows.push_back(MakeWindow(WindowKind::RobotXyz));
  RobotViews.assign(1, RobotViewSettings{});
  CncMachines.assign(1, DeviceRecord{});
  CncWindows.clear();
  CncWindows.push_back(MakeWindow(WindowKind::Cnc));
  Expanders.assign(1, DeviceRecord{});
  ExpanderWindows.clear();
  ExpanderWindows.push_back(MakeWindow(WindowKind::Expander));
  Subroutines.assign(1, SubroutineRecord{});
  SubroutineWindows.clear();
  SubroutineWindows.push_back(MakeWindow(WindowKind::Subroutine));
}

// The host hears of the window only after its own load hook has run, and a window already loaded
// is neither loaded again nor reported twice.
void Workcell::LoadWindow(WindowModel& window) {
  if (window.Loaded()) return;
  window.Load();
  if (m_services.host) m_services.host->WindowLoaded(window);
}

// The host is told before the window's unload hook runs, so it still sees the window's state; an
// unloaded window is not reported again.
void Workcell::UnloadWindow(WindowModel& window) {
  if (!window.Loaded()) return;
  if (m_services.host) m_services.host->WindowUnloaded(window);
  window.Unload();
}

// Numbers devices within their NameCounterGroup by position, skipping free entries; the first of a
// group gets the bare base name. Example: entries [A, free, A] of one group give entry 0 the
// counter 1 and so the plain base name, and entry 2 the counter 2 and so the base name followed by
// " 2". Entries after the one asked for are never counted, so names depend only on earlier
// entries.
std::string Workcell::DeviceName(int entry) const {
  if (entry < 0 || entry >= static_cast<int>(Devices.size())) return {};
  std::map<std::int16_t, int> counters;
  std::string name;
  for (int i = 0; i <= entry; ++i) {
    const std::int16_t k = Devices[static_cast<std::size_t>(i)].Kind;
    if (k == kind::kFree) continue;
    int& counter = counters.try_emplace(NameCounterGroup(k), 1).first->second;
    if (i == entry) {
      name = std::string(DeviceBaseName(k));
      if (counter != 1) name += " " + std::to_string(counter);
    }
    ++counter;
  }
  return name;
}

// Menu number is the entry plus one, so entry 0 named N gives "&1 N"; an entry out of range still
// gets its number with an empty name.
std::string Workcell::DeviceMenuCaption(int entry) const {
  const std::string name = entry >= 0 && entry < static_cast<int>(Devices.size())
                               ? Devices[static_cast<std::size_t>(entry)].Name
                               : "";
  return "&" + std::to_string(entry + 1) + " " + name;
}

// DeviceFamily::None gives null, which every caller checks before indexing.
std::vector<DeviceRecord>* Workcell::FamilyTable(std::int16_t k) {
  switch (FamilyOf(k)) {
    case DeviceFamily::Robot: return &Robots;
    case DeviceFamily::Cnc: return &CncMachines;
    case DeviceFamily::Expander: return &Expanders;
    case DeviceFamily::None: break;
  }
  return nullptr;
}

// Same choice of family as FamilyTable, so a table and its windows are always picked together.
std::vector<std::unique_ptr<WindowModel>>* Workcell::FamilyWindows(std::int16_t k) {
  switch (FamilyOf(k)) {
    case DeviceFamily::Robot: return &RobotWindows;
    case DeviceFamily::Cnc: return &CncWindows;
    case DeviceFamily::Expander: return &ExpanderWindows;
    case DeviceFamily::None: break;
  }
  return nullptr;
}

// Null when the entry is out of range, its kind has no family, or its TableIndex lies outside the
// family's windows; the record's Free mark is not checked.
WindowModel* Workcell::DeviceWindow(int entry) {
  if (entry < 0 || entry >= static_cast<int>(Devices.size())) return nullptr;
  const DeviceEntry& e = Devices[static_cast<std::size_t>(entry)];
  auto* windows = FamilyWindows(e.Kind);
  if (!windows || e.TableIndex < 0 || e.TableIndex >= static_cast<int>(windows->size())) return nullptr;
  return (*windows)[static_cast<std::size_t>(e.TableIndex)].get();
}

// Reuses the first record marked Free -1; only when none is free does it append a record and its
// window, and for robots also an XYZ window and a view, so the robot tables stay of equal length.
// The caller marks the returned record used.
int Workcell::TakeFreeSlot(std::vector<DeviceRecord>& table,
                           std::vector<std::unique_ptr<WindowModel>>& windows, WindowKind windowKind) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].Free == -1) return static_cast<int>(i);
  }
  table.emplace_back();
  windows.push_back(MakeWindow(windowKind, windows.size()));
  if (windowKind == WindowKind::Robot) {
    RobotXyzWindows.push_back(MakeWindow(WindowKind::RobotXyz, RobotXyzWindows.size()));
    RobotViews.emplace_back();
  }
  return static_cast<int>(table.size() - 1);
}

// The channel number is the entry number itself, so entry 3 binds channel 3. A used robot record
// of this entry passes its teach mode on, except when the channel is being unbound with the free
// kind.
void Workcell::BindChannel(int entry, std::int16_t k, std::int16_t address) {
  // Only device indexes 0..7 have an I/O channel.
  if (!m_services.channels || entry < 0 || entry > 7) return;
  const auto channel = static_cast<std::int16_t>(entry);
  m_services.channels->BindChannel(channel, k, address);
  // A robot's channel takes the robot's teach mode with it.
  for (const DeviceRecord& r : Robots) {
    if (r.Free == 0 && r.EntryIndex == entry && k != kind::kFree)
      m_services.channels->SetTeachMode(channel, r.TeachMode);
  }
}

// entry is in and out: below zero picks the first free entry, appending one when none is free;
// past the end grows Devices with default entries up to it. Kind is set before DeviceName so the
// new device counts itself in its group. On false the entry is reset to a default entry but
// Devices is not shrunk.
bool Workcell::InstallDevice(std::int16_t k, int& entry) {
  BusyPointer busy(m_services.prompts);
  if (entry < 0) {
    entry = 0;
    while (entry < static_cast<int>(Devices.size()) &&
           Devices[static_cast<std::size_t>(entry)].Kind != kind::kFree)
      ++entry;
    if (entry == static_cast<int>(Devices.size())) Devices.emplace_back();
  } else if (entry >= static_cast<int>(Devices.size())) {
    Devices.resize(static_cast<std::size_t>(entry) + 1);
  }
  DeviceEntry& e = Devices[static_cast<std::size_t>(entry)];
  e.Kind = k;
  e.Name = DeviceName(entry);
  e.Address = PendingAddress;

  int slot = 0;
  switch (FamilyOf(k)) {
    case DeviceFamily::Robot: {
      // Installing marks the project changed before any slot is taken.
      ProjectModified = true;
      slot = TakeFreeSlot(Robots, RobotWindows, WindowKind::Robot);
      DeviceRecord& r = Robots[static_cast<std::size_t>(slot)];
      r.Free = 0;
      r.Kind = k;
      // A new robot starts in teach mode 1 with every axis scale 1, and BindChannel below sends
      // that teach mode since the record is already filled and marked used.
      r.TeachMode = 1;
      r.Address = e.Address;
      r.EntryIndex = static_cast<std::int16_t>(entry);
      r.Name = e.Name;
      r.AxisScale.fill(1.0F);
      BindChannel(entry, k, e.Address);
      // Options hold 0 for off and nonzero (ToggleOption writes -1) for on.
      if (Options[option::kShowDeviceGraphics] != 0 && m_services.host)
        m_services.host->LoadGraphicsWindows();
      WindowModel& w = *RobotWindows[static_cast<std::size_t>(slot)];
      w.Caption = e.Name;
      e.TableIndex = static_cast<std::int16_t>(slot);
      // The window is loaded after its caption is set, so the host sees the device name when it is
      // told.
      LoadWindow(w);
      w.TimerEnabled = true;
      break;
    }
    case DeviceFamily::Cnc: {
      ProjectModified = true;
      slot = TakeFreeSlot(CncMachines, CncWindows, WindowKind::Cnc);
      DeviceRecord& r = CncMachines[static_cast<std::size_t>(slot)];
      r.Free = 0;
      r.Kind = k;
      r.Address = e.Address;
      r.Name = e.Name;
      r.EntryIndex = static_cast<std::int16_t>(entry);
      e.TableIndex = static_cast<std::int16_t>(slot);
      // The record must be filled before the call, since RunCncSetup reads its kind, name, entry
      // and address.
      RunCncSetup(slot);
      break;
    }
    case DeviceFamily::Expander:
    case DeviceFamily::None:
      if (m_services.prompts) {
        // Expanders are not installed here; the user is asked to report the type.
        m_services.prompts->Message("Attempt to install Device type" + Str(k) + "\rPlease report");
      }
      // Release the entry prepared above so the tables stay consistent.
      e = DeviceEntry{};
      return false;
  }
  e.TableIndex = static_cast<std::int16_t>(slot);
  return true;
}

// Reads the machine's settings from the ini section named after the device, so a second machine of
// a group, named with " 2", reads a section of its own. Driver calibration is skipped when there
// is no driver, but the channel is bound and the window loaded in any case.
void Workcell::RunCncSetup(int slot) {
  if (slot < 0 || slot >= static_cast<int>(CncMachines.size())) return;
  const DeviceRecord& r = CncMachines[static_cast<std::size_t>(slot)];
  const IniFile* ini = m_services.ini;
  const std::string& section = r.Name;
  if (MachineDriver* driver = m_services.driver) {
    const std::int16_t device = r.EntryIndex;
    if (r.Kind == kind::kQuarnMill) {
      std::array<std::int16_t, 3> cal{};
      bool missing = false;
      const std::array<const char*, 3> keys = {"CALX", "CALY", "CALZ"};
      for (std::size_t i = 0; i < 3; ++i) {
        // A missing file or key reads as empty text, which marks the calibration as missing.
        const std::string text = ini ? ini->ReadText(section, keys[i], "") : "";
        if (text.empty()) missing = true;
        cal[i] = ToInt16(Val(text)).value_or(0);
      }
      // The last argument is -1 when any of CALX, CALY or CALZ was empty and 0 when all three were
      // present; missing values are sent as 0.
      driver->setcalib(device, cal[0], cal[1], cal[2], missing ? -1 : 0);
      // Each backlash axis defaults to 15 when its key is absent.
      driver->setbacklash(device, IniInt16(ini, section, "BackX", 15), IniInt16(ini, section, "BackY", 15),
                          IniInt16(ini, section, "BackZ", 15));
    } else if (r.Kind == kind::kQuarnLathe) {
      LatheRecord rec;
      // Tools are numbered 1 to 4 in the keys ("T1X", "T1Z" up to "T4Z") and 0 to 3 in the default
      // tables.
      for (int t = 1; t <= 4; ++t) {
        const auto i = static_cast<std::size_t>(t - 1);
        rec.ToolX(t) = IniInt16(ini, section, "T" + std::to_string(t) + "X", kDefaultLatheToolX[i]);
        rec.ToolZ(t) = IniInt16(ini, section, "T" + std::to_string(t) + "Z", kDefaultLatheToolZ[i]);
      }
      rec.BacklashX() = IniInt16(ini, section, "BackX", kDefaultBacklash);
      rec.BacklashZ() = IniInt16(ini, section, "BackZ", kDefaultBacklash);
      driver->SetLatheCalib(device, rec);
    }
  }
  BindChannel(r.EntryIndex, r.Kind, r.Address);
  WindowModel& w = *CncWindows[static_cast<std::size_t>(slot)];
  w.Caption = r.Name;
  LoadWindow(w);
  w.TimerEnabled = true;
}

// The entry stays in Devices, marked free, so later entry numbers, and the entry+1 values
// sub-devices store, keep their meaning. The family record is marked Free -1 with kind 0 so
// TakeFreeSlot can reuse it; a robot's XYZ window shares the slot number and is unloaded with it.
void Workcell::RemoveDevice(int entry) {
  if (entry < 0 || entry >= static_cast<int>(Devices.size())) return;
  DeviceEntry& e = Devices[static_cast<std::size_t>(entry)];
  auto* table = FamilyTable(e.Kind);
  auto* windows = FamilyWindows(e.Kind);
  if (table && windows && e.TableIndex >= 0 && e.TableIndex < static_cast<int>(table->size())) {
    const auto slot = static_cast<std::size_t>(e.TableIndex);
    UnloadWindow(*(*windows)[slot]);
    if (FamilyOf(e.Kind) == DeviceFamily::Robot) UnloadWindow(*RobotXyzWindows[slot]);
    (*table)[slot].Kind = 0;
    (*table)[slot].Free = -1;
  }
  e.Kind = kind::kFree;
  // Binding the free kind releases the channel of entries 0 to 7.
  BindChannel(entry, kind::kFree, e.Address);
}

// Sub-devices store a connected device as entry+1, 0 being none, so deleting entry 2 clears every
// sub-device holding 3 in any slot other than a dispenser's slot 2. One match is enough, hence the
// break.
void Workcell::DeleteDevice(int entry) {
  for (std::size_t i = 0; i < SubDevices.size(); ++i) {
    SubDevice& s = SubDevices[i];
    if (s.Kind == subkind::kFree) continue;
    for (std::size_t slot = 0; slot < s.ConnDevice.size(); ++slot) {
      // A dispenser's slot 2 holds the number of its conveyor, not a device.
      if (s.Kind == subkind::kDispenser && slot == 2) continue;
      if (s.ConnDevice[slot] == entry + 1) {
        ClearSubDevice(static_cast<int>(i));
        break;
      }
    }
  }
  RemoveDevice(entry);
  ProjectModified = true;
}

// True lets the window close: the entry is gone or free. A device still installed refuses, and
// outside operating level 1 the user is pointed to the Cell menu.
bool Workcell::UserClosesDeviceWindow(int entry) {
  if (entry < 0 || entry >= static_cast<int>(Devices.size()) ||
      Devices[static_cast<std::size_t>(entry)].Kind == kind::kFree) {
    return true;
  }
  if (OperatingLevel != 1 && m_services.prompts) {
    m_services.prompts->Message("Use CELL menu to delete " + Devices[static_cast<std::size_t>(entry)].Name);
  }
  return false;
}

// Current indexes go to 0 before the tables shrink, since they could name slots that no longer
// exist. Every window is unloaded, with the host told, before it is replaced or destroyed.
// Subroutine 0 keeps its record and its window object; SubDevices is left as it is.
void Workcell::ResetCell() {
  CurrentRobot = 0;
  CurrentCnc = 0;
  CurrentExpander = 0;
  for (auto* windows : {&RobotWindows, &RobotXyzWindows, &CncWindows, &ExpanderWindows, &SubroutineWindows}) {
    for (auto& w : *windows) UnloadWindow(*w);
  }
  Robots.assign(1, DeviceRecord{});
  RobotWindows.resize(1);
  RobotWindows[0] = MakeWindow(WindowKind::Robot);
  RobotXyzWindows.resize(1);
  RobotXyzWindows[0] = MakeWindow(WindowKind::RobotXyz);
  RobotViews.assign(1, RobotViewSettings{});
  CncMachines.assign(1, DeviceRecord{});
  CncWindows.resize(1);
  CncWindows[0] = MakeWindow(WindowKind::Cnc);
  Expanders.assign(1, DeviceRecord{});
  ExpanderWindows.resize(1);
  ExpanderWindows[0] = MakeWindow(WindowKind::Expander);
  Subroutines.resize(1);
  SubroutineWindows.resize(1);
  Devices.assign(1, DeviceEntry{});
}

// Old windows are unloaded first so the host hears of each; the new ones get slots 0 to count-1
// and start unloaded.
void Workcell::RenewWindows(std::vector<std::unique_ptr<WindowModel>>& windows, std::size_t count,
                            WindowKind windowKind) {
  for (auto& w : windows) {
    if (w) UnloadWindow(*w);
  }
  windows.clear();
  for (std::size_t i = 0; i < count; ++i) windows.push_back(MakeWindow(windowKind, i));
}

// The tables are taken by value and moved in; Subroutines and their windows are left as they are.
void Workcell::ReplaceDeviceTables(std::vector<DeviceEntry> devices, std::vector<DeviceRecord> robots,
                                   std::vector<DeviceRecord> cncMachines, std::vector<DeviceRecord> expanders,
                                   std::vector<SubDevice> subDevices) {
  // Every table keeps its element 0.
  if (devices.empty()) devices.emplace_back();
  // An empty table from the caller still ends up with element 0.
  if (robots.empty()) robots.emplace_back();
  if (cncMachines.empty()) cncMachines.emplace_back();
  if (expanders.empty()) expanders.emplace_back();
  if (subDevices.empty()) subDevices.emplace_back();

  // The current indexes named slots of the tables that go.
  CurrentRobot = 0;
  CurrentCnc = 0;
  CurrentExpander = 0;
  Devices = std::move(devices);
  Robots = std::move(robots);
  // Robot, XYZ and view tables are all sized from Robots so the robot tables stay of equal length.
  RenewWindows(RobotWindows, Robots.size(), WindowKind::Robot);
  RenewWindows(RobotXyzWindows, Robots.size(), WindowKind::RobotXyz);
  RobotViews.assign(Robots.size(), RobotViewSettings{});
  CncMachines = std::move(cncMachines);
  RenewWindows(CncWindows, CncMachines.size(), WindowKind::Cnc);
  Expanders = std::move(expanders);
  RenewWindows(ExpanderWindows, Expanders.size(), WindowKind::Expander);
  SubDevices = std::move(subDevices);
}

// Stores -1 for on and 0 for off, and any nonzero value counts as on, so 5 toggles to 0 and
// returns false. An index out of range changes nothing and returns false.
bool Workcell::ToggleOption(int index) {
  if (index < 0 || index >= option::kCount) return false;
  auto& value = Options[static_cast<std::size_t>(index)];
  value = value != 0 ? 0 : -1;
  return value != 0;
}

// RobotXyz windows and the single windows leave every current index as it is.
void Workcell::MakeCurrent(const WindowModel& window) {
  const auto slot = static_cast<std::int16_t>(window.Slot());
  switch (window.Kind()) {
    case WindowKind::Robot: CurrentRobot = slot; break;
    case WindowKind::Cnc: CurrentCnc = slot; break;
    case WindowKind::Expander: CurrentExpander = slot; break;
    case WindowKind::Subroutine: CurrentSubroutine = slot; break;
    default: break;
  }
}

// Clamps the size into kMinFontSize to kMaxFontSize before storing the font.
void Workcell::SetDisplayFont(FontSettings font) {
  if (!(font.Size >= kMinFontSize)) font.Size = kMinFontSize;
  if (font.Size > kMaxFontSize) font.Size = kMaxFontSize;
  Font = std::move(font);
}

// Closes the status window, clears the file name and resets the title before the tables are reset;
// ProjectModified is not changed.
void Workcell::NewCell() {
  if (m_services.host) {
    m_services.host->CloseStatusWindow();
  }
  ProjectFileName.clear();
  if (m_services.host) m_services.host->SetMainTitle(kVersionCaption);
  ResetCell();
  SubDevices.assign(1, SubDevice{});
}

// A dispenser needs a conveyor: FindSubDevice returns the table size when there is no first
// conveyor. The first free index is reused or one appended, reset, and handed to EditSubDevice; -1
// means no dispenser was possible or the new sub-device was left unconnected.
int Workcell::AddSubDevice(std::int16_t subKind) {
  if (subKind == subkind::kDispenser &&
      FindSubDevice(1, subkind::kConveyor) >= static_cast<int>(SubDevices.size())) {
    if (m_services.prompts) m_services.prompts->Message("No Conveyors Available To Mount Dispenser On");
    return -1;
  }
  std::size_t index = 0;
  while (index < SubDevices.size() && SubDevices[index].Kind != subkind::kFree) ++index;
  if (index == SubDevices.size()) SubDevices.emplace_back();
  SubDevices[index] = SubDevice{};
  SubDevices[index].Kind = subKind;
  if (m_services.host) m_services.host->RebuildStatusTables();
  // The status tables are rebuilt before the panel opens, so they already hold the new sub-device.
  return EditSubDevice(static_cast<int>(index)) ? static_cast<int>(index) : -1;
}

// After the host's panel returns, a sub-device with 0 in every connection slot is freed again. The
// project is marked changed even then.
bool Workcell::EditSubDevice(int index) {
  if (index < 0 || index >= static_cast<int>(SubDevices.size())) return false;
  if (m_services.host) m_services.host->OpenSubDevicePanel(index);
  ProjectModified = true;
  SubDevice& s = SubDevices[static_cast<std::size_t>(index)];
  bool connected = false;
  for (auto d : s.ConnDevice) connected = connected || d != 0;
  if (!connected) s.Kind = subkind::kFree;
  if (m_services.host) m_services.host->RefreshCellGrid();
  return connected;
}

// Out of range does nothing; the element stays in the table so other sub-device indexes keep their
// meaning.
void Workcell::ClearSubDevice(int index) {
  if (index < 0 || index >= static_cast<int>(SubDevices.size())) return;
  SubDevices[static_cast<std::size_t>(index)] = SubDevice{};
  ProjectModified = true;
}

// Keeps element 0, as every table does.
void Workcell::ClearAllSubDevices() {
  SubDevices.assign(1, SubDevice{});
  ProjectModified = true;
}

// Counts used sub-devices of the same count group up to and including this one, and always appends
// the count, unlike DeviceName. Example: [conveyor, free, conveyor] gives index 2 the base name
// followed by " 2". Free or out of range gives empty text.
std::string Workcell::SubDeviceName(int index) const {
  if (index < 0 || index >= static_cast<int>(SubDevices.size())) return {};
  const std::int16_t k = SubDevices[static_cast<std::size_t>(index)].Kind;
  if (k == subkind::kFree) return {};
  const std::int16_t group = SubDeviceCountGroup(k);
  int ordinal = 0;
  for (int i = 0; i <= index; ++i) {
    const std::int16_t other = SubDevices[static_cast<std::size_t>(i)].Kind;
    if (other != subkind::kFree && SubDeviceCountGroup(other) == group) ++ordinal;
  }
  return std::string(SubDeviceBaseName(k)) + " " + std::to_string(ordinal);
}

// n counts from 1; with fewer than n matches, or n at or below 0, the result is SubDevices.size(),
// which callers compare against.
int Workcell::FindSubDevice(int n, std::int16_t subKind) const {
  const std::int16_t group = SubDeviceCountGroup(subKind);
  int seen = 0;
  for (std::size_t i = 0; i < SubDevices.size(); ++i) {
    const std::int16_t k = SubDevices[i].Kind;
    if (k != subkind::kFree && SubDeviceCountGroup(k) == group && ++seen == n) return static_cast<int>(i);
  }
  return static_cast<int>(SubDevices.size());
}

// A stored value of 1 to Devices.size() is an entry number plus one; 0 or anything beyond counts
// as not connected. Slots run 0 to 5, and whether the entry is free is not checked.
bool Workcell::IsConnected(int index, int slot) const {
  if (index < 0 || index >= static_cast<int>(SubDevices.size()) || slot < 0 || slot >= 6) return false;
  const std::int16_t d =
      SubDevices[static_cast<std::size_t>(index)].ConnDevice[static_cast<std::size_t>(slot)];
  return d >= 1 && d <= static_cast<int>(Devices.size());
}

// Lines are stored from 0 and shown from 1: ConnLine 3 shows as 4 after the device name and
// suffix.
std::string Workcell::ConnectionText(int index, int slot, std::string_view suffix) const {
  if (!IsConnected(index, slot)) return "Not Connected";
  const SubDevice& s = SubDevices[static_cast<std::size_t>(index)];
  const auto d = static_cast<std::size_t>(s.ConnDevice[static_cast<std::size_t>(slot)] - 1);
  return Devices[d].Name + std::string(suffix) + " " +
         std::to_string(s.ConnLine[static_cast<std::size_t>(slot)] + 1);
}

// A count of 0 becomes 1 so slot 0 survives. Windows past the new count are unloaded, with the
// host told, before the resize destroys them; existing records and windows below the count are
// kept.
void Workcell::ResizeSubroutines(std::size_t count) {
  if (count == 0) count = 1;
  for (std::size_t i = count; i < SubroutineWindows.size(); ++i) UnloadWindow(*SubroutineWindows[i]);
  Subroutines.resize(count);
  const std::size_t old = SubroutineWindows.size();
  SubroutineWindows.resize(count);
  for (std::size_t i = old; i < count; ++i) {
    SubroutineWindows[i] = MakeWindow(WindowKind::Subroutine, i);
  }
}

// Slot 0 must exist, as every table keeps it. At operating level 1 the Main window is named but
// not loaded.
void Workcell::EnsureMainSubroutine() {
  Subroutines[0].Name = "Main";
  Subroutines[0].InUse = -1;
  SubroutineWindows[0]->Caption = "Main";
  if (OperatingLevel != 1) LoadWindow(*SubroutineWindows[0]);
}

// Returns empty text when every rule holds, otherwise a description of the first rule broken.
std::string Workcell::CheckInvariants() const {
  auto fail = [](const std::string& what) { return what; };
  if (Devices.empty() || Robots.empty() || CncMachines.empty() || Expanders.empty() || SubDevices.empty() ||
      Subroutines.empty()) {
    return fail("a table has no element 0");
  }
  if (RobotWindows.size() != Robots.size() || RobotXyzWindows.size() != Robots.size() ||
      RobotViews.size() != Robots.size()) {
    return fail("robot window tables differ in length from Robots");
  }
  if (CncWindows.size() != CncMachines.size()) return fail("CncWindows differs in length from CncMachines");
  if (ExpanderWindows.size() != Expanders.size())
    return fail("ExpanderWindows differs in length from Expanders");
  if (SubroutineWindows.size() != Subroutines.size())
    return fail("SubroutineWindows differs from Subroutines");
  for (const auto* windows :
       {&RobotWindows, &RobotXyzWindows, &CncWindows, &ExpanderWindows, &SubroutineWindows}) {
    for (const auto& w : *windows)
      if (!w) return fail("a window slot has no window object");
  }
  for (std::size_t i = 0; i < Devices.size(); ++i) {
    const DeviceEntry& e = Devices[i];
    if (e.Kind == kind::kFree) continue;
    // FamilyTable is not const; it only picks a table here and changes nothing.
    const auto* table = const_cast<Workcell*>(this)->FamilyTable(e.Kind);
    if (!table) return fail("entry " + std::to_string(i) + " has a kind with no family");
    if (e.TableIndex < 0 || e.TableIndex >= static_cast<int>(table->size())) {
      return fail("entry " + std::to_string(i) + " points past its family table");
    }
    const DeviceRecord& r = (*table)[static_cast<std::size_t>(e.TableIndex)];
    // The pointers must agree both ways: the record holds the entry's kind, names this entry back
    // and is marked used (Free 0).
    if (r.Kind != e.Kind || r.EntryIndex != static_cast<int>(i) || r.Free != 0) {
      return fail("record of entry " + std::to_string(i) + " does not match it");
    }
  }
  struct FamilyTableOf {
    const std::vector<DeviceRecord>* Table;
    DeviceFamily Family;
    const char* Name;
  };
  for (const FamilyTableOf& family : {FamilyTableOf{&Robots, DeviceFamily::Robot, "robot"},
                                      FamilyTableOf{&CncMachines, DeviceFamily::Cnc, "CNC"},
                                      FamilyTableOf{&Expanders, DeviceFamily::Expander, "expander"}}) {
    const auto* table = family.Table;
    for (std::size_t s = 0; s < table->size(); ++s) {
      const DeviceRecord& r = (*table)[s];
      // Free -1 slots are skipped; the loop below checks used records from the record's side, so a
      // used record that no entry names also fails.
      if (r.Free == -1) continue;
      const std::string slot = std::string(family.Name) + " slot " + std::to_string(s);
      if (r.Free != 0) return fail(slot + " is marked " + std::to_string(r.Free) + ", neither free nor used");
      // A used slot holds a device of its own family (a slot of kind 0 would
      // be set up as a device that is not there).
      if (FamilyOf(r.Kind) != family.Family) {
        return fail("used " + slot + " holds device type " + std::to_string(r.Kind) +
                    ", not one of its family");
      }
      // The entry named back must exist, hold the same kind and point to this very slot.
      if (r.EntryIndex < 0 || r.EntryIndex >= static_cast<int>(Devices.size()) ||
          Devices[static_cast<std::size_t>(r.EntryIndex)].Kind != r.Kind ||
          Devices[static_cast<std::size_t>(r.EntryIndex)].TableIndex != static_cast<int>(s)) {
        return fail("used " + slot + " has no matching device entry");
      }
    }
  }
  return {};
}

}  // namespace teska::core
