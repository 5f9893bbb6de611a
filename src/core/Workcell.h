// The in-memory description of the cell that every part of the program reads:
// devices, their family records and program windows, the peripherals wired to
// device lines, the TESKA subroutines with their editors, the current indexes
// and the project-wide settings. One object, owned by the application.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/DeviceKinds.h"
#include "core/WindowModel.h"

namespace teska::core {

class Prompts;
class IniFile;
class BinaryReader;
class BinaryWriter;
class MachineDriver;
class DeviceChannels;

inline constexpr std::string_view kVersionCaption = "TESKA 4.003 24/08/06";

struct DeviceEntry {
  std::int16_t Kind = 0;
  std::int16_t TableIndex = 0;
  std::string Name;
  std::int16_t Address = 0;
  std::int16_t RunMode = 0;
  std::int16_t RunLine = 0;
  std::int16_t TransferFile = 0;
};

struct LinkSettings {
  std::string Topic;
  std::array<std::string, 3> Items;
  std::array<std::int16_t, 4> Linked{};
  std::array<std::int32_t, 2> FirstRow{};
  std::array<std::int32_t, 2> LastRow{};
};

struct DeviceRecord {
  std::int16_t Kind = 0;
  std::int16_t EntryIndex = 0;
  std::int16_t Free = -1;
  std::int16_t TeachMode = 0;
  std::array<float, 9> AxisScale{};
  std::array<std::int16_t, 9> AxisCounts{};
  std::array<std::int16_t, 9> ShownCounts{};
  std::array<std::int16_t, 9> DrawnCounts{};
  std::int16_t Address = 0;
  std::string Name;
  std::string FileName;
  LinkSettings Link;
};

struct SubDevice {
  std::int16_t Kind = 0;
  std::array<std::int16_t, 6> ConnDevice{};
  std::array<std::int16_t, 6> ConnLine{};
};

struct SubroutineRecord {
  std::int16_t InUse = 0;
  std::int16_t RunState = 0;
  std::int16_t CallDepth = 0;
  std::array<std::int16_t, 16> ReturnLines{};
  std::int32_t WaitUntil = 0;
  std::int16_t Phase = 0;
  std::string Name;
};

struct FontSettings {
  std::string Face;
  std::int16_t Bold = -1;
  std::int16_t Italic = 0;
  float Size = 10.0F;
};

struct RobotViewSettings {
  std::array<std::string, 6> XyzText;
  std::int16_t XyzOpen = 0;
  std::array<std::int16_t, 4> Calib{};
  std::int16_t GripLength = 0;
  std::int16_t GripType = 0;
};

// The sizes the display font may take, in points.
inline constexpr float kMinFontSize = 1.0F;
inline constexpr float kMaxFontSize = 24.0F;

// Option flag indexes.
namespace option {
inline constexpr int kShowDeviceGraphics = 0;
inline constexpr int kShowWorkcellStatus = 1;
inline constexpr int kShowTeskaCueCard = 2;
inline constexpr int kShowMillCueCard = 3;
inline constexpr int kShowLatheCueCard = 4;
inline constexpr int kAutosizeFonts = 9;
inline constexpr int kUseProjectColours = 10;
inline constexpr int kCount = 11;
}  // namespace option

inline constexpr int kColourSlots = 29;

// File format versions: every file is written as 4895; 10595 is the older
// format that is still read.
inline constexpr std::int16_t kFileVersion = 4895;
inline constexpr std::int16_t kOldFileVersion = 10595;

// The file a window works on while it runs "Load", "LoadOld", "DummyLoad" or
// "Save": positioned at the window's section, which the window reads or writes
// whole. Exactly one of Reader and Writer is set while a file is current.
struct CurrentFile {
  BinaryReader* Reader = nullptr;
  BinaryWriter* Writer = nullptr;
  std::string Path;
  std::int16_t Version = kFileVersion;
};

// What the model asks of the windows around it. Every call has a default that
// does nothing, so a headless workcell needs none of them.
class WorkcellHost {
 public:
  virtual ~WorkcellHost() = default;
  virtual void WindowLoaded(WindowModel& /*window*/) {}
  virtual void WindowUnloaded(WindowModel& /*window*/) {}
  // The two graphics windows shared by all robots.
  virtual void LoadGraphicsWindows() {}
  virtual void CloseStatusWindow() {}
  virtual void SetMainTitle(std::string_view /*title*/) {}
  // Opens the panel of sub-device index modally; returns when it has closed.
  virtual void OpenSubDevicePanel(int /*index*/) {}
  virtual void RefreshCellGrid() {}
  // The run-time status tables built from the sub-devices.
  virtual void RebuildStatusTables() {}
};

// Outside services the model uses; any may be missing (null).
struct WorkcellServices {
  Prompts* prompts = nullptr;
  IniFile* ini = nullptr;
  MachineDriver* driver = nullptr;
  DeviceChannels* channels = nullptr;
  WorkcellHost* host = nullptr;
};

class Workcell {
 public:
  explicit Workcell(WorkcellServices services = {}, WindowFactory factory = {});
  Workcell(const Workcell&) = delete;
  Workcell& operator=(const Workcell&) = delete;

  WorkcellServices& Services() { return m_services; }
  const WorkcellServices& Services() const { return m_services; }
  const WindowFactory& Factory() const { return m_factory; }

  // --- Tables -------------------------------------------------------------
  std::vector<DeviceEntry> Devices;
  std::vector<DeviceRecord> Robots;
  std::vector<std::unique_ptr<WindowModel>> RobotWindows;
  std::vector<std::unique_ptr<WindowModel>> RobotXyzWindows;
  std::vector<RobotViewSettings> RobotViews;
  std::vector<DeviceRecord> CncMachines;
  std::vector<std::unique_ptr<WindowModel>> CncWindows;
  std::vector<DeviceRecord> Expanders;
  std::vector<std::unique_ptr<WindowModel>> ExpanderWindows;
  std::vector<SubDevice> SubDevices;
  std::vector<SubroutineRecord> Subroutines;
  std::vector<std::unique_ptr<WindowModel>> SubroutineWindows;
  // The cell definition window; loaded at operating level 2 only.
  std::unique_ptr<WindowModel> CellDefinitionWindow;
  // The open project or device file while windows read or write their sections.
  CurrentFile File;
  // Placements kept in project files for windows that are not program windows
  // (cue cards, robot graphics, the status window), by role, e.g. "Plan:2".
  std::map<std::string, std::array<std::int16_t, 4>> OtherPlacements;

  std::int16_t CurrentRobot = 0;
  std::int16_t CurrentCnc = 0;
  std::int16_t CurrentExpander = 0;
  std::int16_t CurrentSubroutine = 0;

  // --- Project-wide values ------------------------------------------------
  bool ProjectModified = false;
  std::string ProjectFileName;
  std::string IniPath;
  std::int16_t OperatingLevel = 2;
  std::array<std::int32_t, kColourSlots> Colours{};
  std::array<std::int16_t, option::kCount> Options{};
  FontSettings Font;
  LinkSettings Link;

  // USB address chosen by the address dialog or the settings, taken by the next
  // InstallDevice; -1 when none was chosen.
  std::int16_t PendingAddress = -1;

  // --- Start-up values kept for the rest of the run -------------------------
  bool StartingUp = false;
  std::array<std::int32_t, kColourSlots> ColoursAtStart{};  // slots 21..28 matter
  std::array<std::uint32_t, 9> Palette{};                   // entries 1..8, &HBBGGRR
  std::array<std::int32_t, 10> MillSpindle{}, LatheSpindle{};
  std::array<std::int32_t, 10> MillFeed{}, LatheFeed{};
  std::int16_t PrinterIndent = 5;
  std::int16_t Metric = 1;

  // --- Operations -----------------------------------------------------------
  // Computes the display name the entry gets at install: base name, plus " " and
  // a counter from the second device of that name on.
  std::string DeviceName(int entry) const;
  // "&1 CORVIN": the device's item in the Devices menus.
  std::string DeviceMenuCaption(int entry) const;
  // Installs a device of kind at entry (-1 = first free entry); entry returns
  // the entry used. False when the kind was refused (the entry is released).
  bool InstallDevice(std::int16_t kind, int& entry);
  // Calibration to the machine, channel binding and window load of a CNC slot.
  void RunCncSetup(int slot);
  // Unloads the device's window from code, which clears the entry and record.
  void RemoveDevice(int entry);
  // Deleting from the cell definition: clears the sub-devices wired to the
  // device, then removes it.
  void DeleteDevice(int entry);
  // A user's attempt to close a device window. False (refused) for a device of
  // the cell, with "Use CELL menu to delete <name>" at operating level 2.
  bool UserClosesDeviceWindow(int entry);
  void ResetCell();
  void NewCell();
  // Puts whole device tables in place (a cell read from a file): every slot of
  // the family tables gets a fresh window, the windows of the tables replaced
  // are unloaded, and an empty table becomes one free element. Nothing is bound
  // or loaded; the caller sets up the used slots once the tables are checked.
  void ReplaceDeviceTables(std::vector<DeviceEntry> devices, std::vector<DeviceRecord> robots,
                           std::vector<DeviceRecord> cncMachines, std::vector<DeviceRecord> expanders,
                           std::vector<SubDevice> subDevices);

  // Adds a sub-device and edits it; returns its index, or -1 when it was refused
  // or discarded because no connection was made.
  int AddSubDevice(std::int16_t subKind);
  // Opens the panel of an existing sub-device; discards it when it is left with
  // no connection. Returns false when it was discarded.
  bool EditSubDevice(int index);
  void ClearSubDevice(int index);
  void ClearAllSubDevices();
  std::string SubDeviceName(int index) const;
  int FindSubDevice(int n, std::int16_t subKind) const;
  std::string ConnectionText(int index, int slot, std::string_view suffix) const;
  // True when the slot's connection refers to an existing device entry.
  bool IsConnected(int index, int slot) const;

  // Flips option switch index between -1 and 0 and returns whether it is now
  // on; an index outside the switches changes nothing and returns false.
  bool ToggleOption(int index);
  // Takes the display font chosen by the user; the size is kept to 1..24 points
  // (a size that is no number becomes the smallest).
  void SetDisplayFont(FontSettings font);
  // A program window became the active one: it is the current robot, CNC
  // machine, expander or subroutine from now on.
  void MakeCurrent(const WindowModel& window);

  // Resizes the subroutine tables to count entries, with a fresh editor for
  // every new slot.
  void ResizeSubroutines(std::size_t count);
  // Makes subroutine 0 "Main", in use, with its editor loaded.
  void EnsureMainSubroutine();

  // The family table and windows of a device kind (robots, CNC, expanders).
  std::vector<DeviceRecord>* FamilyTable(std::int16_t kind);
  std::vector<std::unique_ptr<WindowModel>>* FamilyWindows(std::int16_t kind);
  // The program window of a device entry, or null for a free entry.
  WindowModel* DeviceWindow(int entry);

  // Describes the first broken table invariant, or returns an empty text.
  std::string CheckInvariants() const;

  // Loads or unloads a window and tells the host, which shows or closes its view.
  void LoadWindow(WindowModel& window);
  void UnloadWindow(WindowModel& window);
  // Tells the I/O layer the kind and address of a device index (0..7 only).
  void BindChannel(int entry, std::int16_t kind, std::int16_t address);
  // A fresh window of the kind, belonging to this workcell.
  std::unique_ptr<WindowModel> MakeWindow(WindowKind kind, std::size_t slot = 0);

 private:
  void CreateTables();
  // Unloads the windows of a table and puts count fresh ones in their place.
  void RenewWindows(std::vector<std::unique_ptr<WindowModel>>& windows, std::size_t count,
                    WindowKind windowKind);
  int TakeFreeSlot(std::vector<DeviceRecord>& table, std::vector<std::unique_ptr<WindowModel>>& windows,
                   WindowKind windowKind);

  WorkcellServices m_services;
  WindowFactory m_factory;
};

}  // namespace teska::core
