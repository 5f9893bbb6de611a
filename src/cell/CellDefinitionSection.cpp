/*
 * Writes and reads the cell-definition section field by field in one fixed order, and rebuilds a
 * workcell from what was read. Reading fills a CellDefinitionData completely, and any count is
 * checked against the bytes left before storage is allocated. ApplyCellDefinition then resets the
 * cell, copies the settings, releases entries that cannot be installed, replaces the tables and
 * checks them. It sets up a device only after those tables fit together. Writers and readers must
 * keep the same field order.
 */
#include "cell/CellDefinitionSection.h"

#include "core/Errors.h"
#include "core/Prompts.h"

namespace teska::cell {
namespace {

using core::BinaryReader;
using core::BinaryWriter;

// Smallest stored sizes, used to refuse counts the bytes left cannot hold
// before anything is allocated.
constexpr std::size_t kMinLinkBytes = 4 * 2 + 4 * 2 + 2 * 4 + 2 * 4;
// A device entry's smallest size; ReadCount multiplies it by the count read.
constexpr std::size_t kMinEntryBytes = 7 * 2;
// For example, with kMinLinkBytes at 32 this is 136 bytes, so ten robot records need at least 1360
// bytes left.
constexpr std::size_t kMinRecordBytes = 4 * 2 + 9 * 4 + 27 * 2 + 2 + 2 + 2 + kMinLinkBytes;
// A sub-device holds no text, so its stored size is fixed rather than a minimum.
constexpr std::size_t kSubDeviceBytes = 26;

void WriteLink(BinaryWriter& out, const core::LinkSettings& link) {
  out.WriteText(link.Topic);
  for (const auto& item : link.Items) out.WriteText(item);
  for (auto v : link.Linked) out.WriteInt16(v);
  for (auto v : link.FirstRow) out.WriteInt32(v);
  for (auto v : link.LastRow) out.WriteInt32(v);
}

// Mirrors WriteLink field for field; a change to one must be made in the other.
core::LinkSettings ReadLink(BinaryReader& in) {
  core::LinkSettings link;
  link.Topic = in.ReadText();
  for (auto& item : link.Items) item = in.ReadText();
  for (auto& v : link.Linked) v = in.ReadInt16();
  for (auto& v : link.FirstRow) v = in.ReadInt32();
  for (auto& v : link.LastRow) v = in.ReadInt32();
  return link;
}

void WriteRecord(BinaryWriter& out, const core::DeviceRecord& r) {
  out.WriteInt16(r.Kind);
  out.WriteInt16(r.EntryIndex);
  out.WriteInt16(r.Free);
  out.WriteInt16(r.TeachMode);
  for (float f : r.AxisScale) out.WriteFloat(f);
  for (auto v : r.AxisCounts) out.WriteInt16(v);
  for (auto v : r.ShownCounts) out.WriteInt16(v);
  for (auto v : r.DrawnCounts) out.WriteInt16(v);
  out.WriteInt16(r.Address);
  out.WriteText(r.Name);
  out.WriteText(r.FileName);
  WriteLink(out, r.Link);
}

// Mirrors WriteRecord in the same field order.
core::DeviceRecord ReadRecord(BinaryReader& in) {
  core::DeviceRecord r;
  r.Kind = in.ReadInt16();
  r.EntryIndex = in.ReadInt16();
  r.Free = in.ReadInt16();
  r.TeachMode = in.ReadInt16();
  for (float& f : r.AxisScale) f = in.ReadFloat();
  for (auto& v : r.AxisCounts) v = in.ReadInt16();
  for (auto& v : r.ShownCounts) v = in.ReadInt16();
  for (auto& v : r.DrawnCounts) v = in.ReadInt16();
  r.Address = in.ReadInt16();
  r.Name = in.ReadText();
  r.FileName = in.ReadText();
  r.Link = ReadLink(in);
  return r;
}

// Reads a highest index and returns the element count, refusing what cannot be.
std::size_t ReadCount(BinaryReader& in, std::size_t minBytes, const char* what) {
  // The file stores the highest index, so a stored 3 means four elements; negative values are
  // refused.
  const std::int16_t highest = in.ReadInt16();
  if (highest < 0) in.Fail(std::string("negative ") + what + " count");
  const auto count = static_cast<std::size_t>(highest) + 1;
  // For example, a highest index of 9 in the robot table needs 1360 bytes left, and fewer fails
  // the read before the vector is sized.
  if (count * minBytes > in.Remaining()) in.Fail(std::string(what) + " count larger than the file");
  return count;
}

void WriteTable(BinaryWriter& out, const std::vector<core::DeviceRecord>& table) {
  // Writes the highest index, the form ReadCount expects.
  out.WriteInt16(static_cast<std::int16_t>(table.size() - 1));
  for (const auto& r : table) WriteRecord(out, r);
}

std::vector<core::DeviceRecord> ReadTable(BinaryReader& in, const char* what) {
  std::vector<core::DeviceRecord> table(ReadCount(in, kMinRecordBytes, what));
  for (auto& r : table) r = ReadRecord(in);
  return table;
}

// The kinds that exist only as Cell-menu items (Quillon, Kelvarn 1 and 2,
// Morvane 1 and 2): a refused install of one left its entry holding the kind
// with no record behind it.
bool MenuOnlyKind(std::int16_t k) { return k >= 4 && k <= 8; }

// Releases every entry holding a menu-only kind, as a refused install releases
// it now, and says which entries were left out (in one message, however many).
void ReleaseUninstallableEntries(std::vector<core::DeviceEntry>& devices, core::Prompts* prompts) {
  // At most eight entries are named; with eleven released, the message names eight and adds "and 3
  // more".
  constexpr std::size_t kNamedAtMost = 8;
  std::vector<std::string> released;
  std::size_t count = 0;
  for (std::size_t i = 0; i < devices.size(); ++i) {
    core::DeviceEntry& e = devices[i];
    if (!MenuOnlyKind(e.Kind)) continue;
    if (++count <= kNamedAtMost)
      released.push_back(std::to_string(i + 1) + " (device type " + std::to_string(e.Kind) + ")");
    // The entry is reset to a default DeviceEntry, which frees the slot.
    e = core::DeviceEntry{};
  }
  // Entries are released even when there is no prompts service to report it.
  if (count == 0 || !prompts) return;
  std::string list;
  for (const std::string& r : released) list += (list.empty() ? "" : ", ") + r;
  if (count > released.size()) list += " and " + std::to_string(count - released.size()) + " more";
  const std::string text =
      count == 1 ? "Device " + list + " in the TESKA file cannot be installed: it is left out"
                 : "Devices " + list + " in the TESKA file cannot be installed: they are left out";
  prompts->MessageBox(text, "Definitions", core::MsgButtons::Ok, core::MsgIcon::None);
}

}  // namespace

void WriteCellDefinitionSection(BinaryWriter& out, const core::Workcell& cell) {
  // The order written here is the order ReadCellDefinitionData reads.
  for (auto c : cell.Colours) out.WriteInt32(c);
  out.WriteText(cell.Font.Face);
  out.WriteInt16(cell.Font.Bold);
  out.WriteInt16(cell.Font.Italic);
  out.WriteFloat(cell.Font.Size);
  for (int i = 0; i < 5; ++i) out.WriteInt16(cell.Options[static_cast<std::size_t>(i)]);
  WriteLink(out, cell.Link);
  // The device list, like each table, is prefixed by its highest index.
  out.WriteInt16(static_cast<std::int16_t>(cell.Devices.size() - 1));
  for (const auto& e : cell.Devices) {
    out.WriteInt16(e.Kind);
    out.WriteInt16(e.TableIndex);
    out.WriteText(e.Name);
    out.WriteInt16(e.Address);
    out.WriteInt16(e.RunMode);
    out.WriteInt16(e.RunLine);
    out.WriteInt16(e.TransferFile);
  }
  WriteTable(out, cell.Robots);
  WriteTable(out, cell.CncMachines);
  WriteTable(out, cell.Expanders);
  out.WriteInt16(static_cast<std::int16_t>(cell.SubDevices.size() - 1));
  for (const auto& s : cell.SubDevices) {
    out.WriteInt16(s.Kind);
    for (auto v : s.ConnDevice) out.WriteInt16(v);
    for (auto v : s.ConnLine) out.WriteInt16(v);
  }
}

// A damaged section throws before ApplyCellDefinition is reached, so the Load command leaves the
// cell untouched in that case.
CellDefinitionData ReadCellDefinitionData(BinaryReader& in) {
  CellDefinitionData d;
  for (auto& c : d.Colours) c = in.ReadInt32();
  d.Font.Face = in.ReadText();
  d.Font.Bold = in.ReadInt16();
  d.Font.Italic = in.ReadInt16();
  d.Font.Size = in.ReadFloat();
  for (auto& o : d.Options) o = in.ReadInt16();
  d.Link = ReadLink(in);
  d.Devices.resize(ReadCount(in, kMinEntryBytes, "device"));
  for (auto& e : d.Devices) {
    e.Kind = in.ReadInt16();
    e.TableIndex = in.ReadInt16();
    e.Name = in.ReadText();
    e.Address = in.ReadInt16();
    e.RunMode = in.ReadInt16();
    e.RunLine = in.ReadInt16();
    e.TransferFile = in.ReadInt16();
  }
  d.Robots = ReadTable(in, "robot");
  d.CncMachines = ReadTable(in, "CNC machine");
  d.Expanders = ReadTable(in, "expander");
  d.SubDevices.resize(ReadCount(in, kSubDeviceBytes, "sub-device"));
  for (auto& s : d.SubDevices) {
    s.Kind = in.ReadInt16();
    for (auto& v : s.ConnDevice) v = in.ReadInt16();
    for (auto& v : s.ConnLine) v = in.ReadInt16();
  }
  return d;
}

void ApplyCellDefinition(core::Workcell& cell, const CellDefinitionData& d, const std::string& fileName) {
  // Cleared first, so nothing from the previous cell survives the rebuild.
  cell.NewCell();
  // Project colours replace the user's only when the user asked for them.
  if (cell.Options[core::option::kUseProjectColours] != 0) cell.Colours = d.Colours;
  cell.Font = d.Font;
  for (std::size_t i = 0; i < d.Options.size(); ++i) cell.Options[i] = d.Options[i];
  cell.Link = d.Link;

  std::vector<core::DeviceEntry> devices = d.Devices;
  // A loaded cell starts with no run or transfer in progress; the line each
  // device was started at or waits at stays as stored.
  for (auto& e : devices) {
    // Only RunMode and TransferFile are cleared; RunLine keeps its stored value.
    e.RunMode = 0;
    e.TransferFile = 0;
  }
  core::Prompts* prompts = cell.Services().prompts;
  ReleaseUninstallableEntries(devices, prompts);
  for (const auto& e : devices) {
    // An address above 7 raises a message for each such entry, but the entry is still installed;
    // negative addresses are not reported here.
    if (e.Kind != core::kind::kFree && e.Address > 7 && prompts) {
      prompts->MessageBox("Invalid address from TESKA file", "Definitions", core::MsgButtons::Ok,
                          core::MsgIcon::None);
    }
  }
  // Every slot gets fresh windows; used slots are bound and loaded below.
  cell.ReplaceDeviceTables(std::move(devices), d.Robots, d.CncMachines, d.Expanders, d.SubDevices);

  // The tables must fit together before any device is set up.
  if (const std::string broken = cell.CheckInvariants(); !broken.empty()) {
    // This is thrown after the tables were replaced, so the cell already holds the loaded tables
    // when the error propagates.
    throw core::FileFormatError(fileName, 0, "File " + fileName + " not valid: " + broken);
  }
  for (std::size_t i = 0; i < cell.Robots.size(); ++i) {
    const auto& r = cell.Robots[i];
    if (r.Free != 0) continue;
    // The channel is bound before the window is loaded.
    cell.BindChannel(r.EntryIndex, r.Kind, r.Address);
    cell.RobotWindows[i]->Caption = r.Name;
    cell.LoadWindow(*cell.RobotWindows[i]);
  }
  for (std::size_t i = 0; i < cell.CncMachines.size(); ++i) {
    // A CNC machine is set up through RunCncSetup rather than by binding and loading here.
    if (cell.CncMachines[i].Free == 0) cell.RunCncSetup(static_cast<int>(i));
  }
  for (std::size_t i = 0; i < cell.Expanders.size(); ++i) {
    const auto& r = cell.Expanders[i];
    if (r.Free != 0) continue;
    cell.BindChannel(r.EntryIndex, r.Kind, r.Address);
    cell.ExpanderWindows[i]->Caption = r.Name;
    cell.LoadWindow(*cell.ExpanderWindows[i]);
  }
}

}  // namespace teska::cell
