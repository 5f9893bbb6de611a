/*
 * Reads and writes the workcell's binary files, each a three-letter tag and a little-endian 16-bit
 * version followed by sections that the cell definition, device windows and subroutine code read
 * or write themselves. CurrentFileScope makes the reader or writer current on the workcell for the
 * span of a section. The project layout is fixed only by order (cell definition, its placement,
 * each entry of Devices with its window section and placements, subroutines, optional status and
 * cue placements), so WriteProjectBytes and ReadProjectBytes must mirror each other step for step.
 * ProjectFiles::ReadFile checks the header, reads the whole file into a scratch workcell, then
 * reads it again into the live one; saves build bytes in memory and write them in one call.
 */
#include "cell/ProjectFiles.h"

#include <algorithm>
#include <cctype>
#include <new>

#include "cell/CellDefinitionEditor.h"
#include "cell/CellDefinitionSection.h"
#include "core/Errors.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "core/Settings.h"
#include "language/SubroutineEditor.h"
#include "language/SubroutineSection.h"

namespace teska::cell {
namespace {

namespace fs = std::filesystem;
using core::BinaryReader;
using core::BinaryWriter;
using core::WindowModel;
using core::Workcell;
namespace kind = core::kind;

// Three tag bytes followed by a two-byte version.
constexpr std::size_t kHeaderBytes = 5;

// Tag is upper-cased on read, so "cor" and "COR" in a file compare the same against the upper-case
// tags used below.
struct Header {
  std::string Tag;  // upper case
  std::int16_t Version = 0;
};

// Checks only the length; tag and version are validated by each caller. Example: bytes
// 'c','o','r',0x01,0x00 give Tag "COR" and Version 1, the low byte first.
std::optional<Header> ReadHeader(const core::Bytes& data) {
  if (data.size() < kHeaderBytes) return std::nullopt;
  Header h;
  for (int i = 0; i < 3; ++i)
    h.Tag.push_back(static_cast<char>(std::toupper(data[static_cast<std::size_t>(i)])));
  h.Version = static_cast<std::int16_t>(data[3] | (data[4] << 8));
  return h;
}

// The sections start after the tag and version, which were checked already.
void SkipHeader(BinaryReader& reader) {
  // Consumes the header by reading into a throwaway buffer, so it must be the first read on a
  // fresh reader.
  std::uint8_t header[kHeaderBytes];
  reader.ReadBytes(header, kHeaderBytes);
}

// Only these two versions are accepted anywhere; the old one switches CNC windows to their
// "LoadOld" command.
bool KnownVersion(std::int16_t v) { return v == core::kFileVersion || v == core::kOldFileVersion; }

// Writes the tag bytes as given, without upper-casing; ReadHeader takes exactly three tag bytes,
// so a tag of any other length would shift the version.
void WriteHeader(BinaryWriter& w, std::string_view tag) {
  for (char c : tag) w.WriteBytes(reinterpret_cast<const std::uint8_t*>(&c), 1);
  w.WriteInt16(core::kFileVersion);
}

// Makes a file current for the windows while it lives.
class CurrentFileScope {
 public:
  // Saves the cell's current file and installs the new one; the destructor puts the saved one back
  // even when a section throws, so nested scopes (a separate CNC file inside a project read)
  // unwind in order.
  CurrentFileScope(Workcell& cell, BinaryReader* reader, BinaryWriter* writer, std::string path,
                   std::int16_t version)
      : m_cell(&cell), m_saved(cell.File) {
    cell.File = core::CurrentFile{reader, writer, std::move(path), version};
  }
  ~CurrentFileScope() { m_cell->File = m_saved; }
  // Not copyable, so the saved file is restored exactly once.
  CurrentFileScope(const CurrentFileScope&) = delete;
  CurrentFileScope& operator=(const CurrentFileScope&) = delete;

 private:
  Workcell* m_cell;
  core::CurrentFile m_saved;
};

// Four 16-bit values in array order; ReadPlacement reads them back in the same order.
void WritePlacement(BinaryWriter& w, const std::array<std::int16_t, 4>& p) {
  for (auto v : p) w.WriteInt16(v);
}

std::array<std::int16_t, 4> ReadPlacement(BinaryReader& r) {
  std::array<std::int16_t, 4> p{};
  for (auto& v : p) v = r.ReadInt16();
  return p;
}

// Example: ("Plan", 3) gives "Plan:3". The number is the entry's index in Devices, not its table
// slot.
std::string RoleKey(const char* role, std::size_t entry) {
  return std::string(role) + ":" + std::to_string(entry);
}

// operator[] inserts a zero placement for an unseen key, so a save writes zeros for a role never
// read, and a read always creates the key.
std::array<std::int16_t, 4>& Other(Workcell& cell, const std::string& key) {
  return cell.OtherPlacements[key];
}

// A CNC machine's own program file: at its stored path, or under the same name
// next to the project file.
std::optional<fs::path> FindSeparateCncFile(const std::string& fileName, const std::string& projectPath) {
  // An empty stored name means the project holds the program itself; no search is made.
  if (fileName.empty()) return std::nullopt;
  // The stored path is tried first, with separators converted; then the name part from
  // core::FileNamePart in the project's folder, so a project moved with its CNC files still finds
  // them.
  if (auto found = core::FindFileIgnoringCase(core::ToNativeSeparators(fileName))) return found;
  const fs::path folder = fs::path(projectPath).parent_path();
  return core::FindFileIgnoringCase(folder / core::FileNamePart(fileName));
}

void Message(core::Prompts* prompts, const std::string& text, const char* title) {
  // Without a prompts service the message is dropped, as in headless use.
  if (prompts) prompts->MessageBox(text, title, core::MsgButtons::Ok, core::MsgIcon::None);
}

// "File <path> not valid", and on a second line what was wrong when it is
// known (a reader's message repeats the first line, which is left out).
std::string NotValid(const std::string& path, const std::string& detail = {}) {
  // Example: path "a.tsk" and detail "File a.tsk not valid: bad section" give "File a.tsk not
  // valid", a newline, then "bad section". The rfind at position 0 is a prefix test.
  const std::string text = "File " + path + " not valid";
  if (detail.empty()) return text;
  std::string rest = detail;
  if (rest.rfind(text + ": ", 0) == 0) rest.erase(0, text.size() + 2);
  return text + "\n" + rest;
}

// Reads a CNC machine's separate program file into its window; false (with the
// message) when the file cannot be read, is not a program of that machine or
// is damaged: the window then keeps what it held.
bool ReadSeparateCncFile(Workcell& cell, std::size_t slot, const fs::path& path) {
  // The tag a file must carry comes from the machine's kind, so a mill file cannot load into a
  // lathe window.
  const core::DeviceRecord& r = cell.CncMachines[slot];
  const std::string expected(core::ProgramFileTag(r.Kind));
  core::Bytes data;
  try {
    // A read failure is reported with the "not valid" first line plus the reader's message; the
    // window is not touched.
    data = core::ReadWholeFile(path);
  } catch (const core::IoError& e) {
    Message(cell.Services().prompts, NotValid(path.string(), e.what()), "Loadmill");
    return false;
  }
  const auto header = ReadHeader(data);
  // Wrong tag or unknown version gives only the one-line message.
  if (!header || header->Tag != expected || !KnownVersion(header->Version)) {
    Message(cell.Services().prompts, NotValid(path.string()), "Loadmill");
    return false;
  }
  try {
    BinaryReader reader(data, path.string());
    SkipHeader(reader);
    // Opened after SkipHeader so the window's reads start at the first section byte; the scope
    // ends before the catch runs.
    CurrentFileScope scope(cell, &reader, nullptr, path.string(), header->Version);
    // The window reads its whole section before it takes any of it.
    cell.CncWindows[slot]->RunCommand(header->Version == core::kOldFileVersion ? "LoadOld" : "Load");
  } catch (const core::TeskaError& e) {
    Message(cell.Services().prompts, NotValid(path.string(), e.what()), "Loadmill");
    return false;
  }
  // ReadProjectBytes ignores this result, so a separate file that fails is reported and the rest
  // of the project still reads.
  return true;
}

void ReadCellDefinition(Workcell& cell, BinaryReader& reader, const std::string& path) {
  // The section is read whole into a CellDefinitionData before ApplyCellDefinition runs, so a
  // throw while reading leaves the cell as it was.
  const CellDefinitionData data = ReadCellDefinitionData(reader);
  ApplyCellDefinition(cell, data, path);
  cell.LoadWindow(*cell.CellDefinitionWindow);
}

// toEditors copies SavedPlacement into Placement before the subroutine section is written; false
// copies Placement into SavedPlacement after it is read. Windows that are not SubroutineEditor are
// skipped.
void SyncSubroutinePlacements(Workcell& cell, bool toEditors) {
  for (auto& w : cell.SubroutineWindows) {
    if (auto* editor = dynamic_cast<language::SubroutineEditor*>(w.get())) {
      if (toEditors) {
        editor->Placement = editor->SavedPlacement;
      } else {
        editor->SavedPlacement = editor->Placement;
      }
    }
  }
}

// FileName is left empty; callers fill it in when they have a name to offer.
core::FileDialogRequest Dialog(std::string title, std::string filter, std::string ext) {
  core::FileDialogRequest r;
  r.Title = std::move(title);
  r.Filter = std::move(filter);
  r.DefaultExt = std::move(ext);
  return r;
}

// Title word and filter of each device kind's files.
struct KindFiles {
  std::int16_t Kind;
  const char* Title;   // "Corvin", "Quarn Mill", …
  const char* Filter;  // "Corvin|*.cor"
};
// Filters are "label|*.ext" pairs; the Quarn entries use upper-case extensions, which
// OpenProjectDialog replaces with lower-case ones.
constexpr KindFiles kKindFiles[] = {
    {kind::kCorvin, "Corvin", "Corvin|*.cor"},
    {kind::kOsprane, "Osprane", "Osprane|*.osp"},
    {kind::kOspranePlus, "Osprane+", "Osprane|*.oss"},
    {kind::kKelvarn1, "Kelvarn I EC", "Kelvarn I EC|*.ke3"},
    {kind::kKelvarn2, "Kelvarn II EC", "Kelvarn II EC|*.ke4"},
    {kind::kQuarnMill, "Quarn Mill", "Quarn Mill|*.NCM"},
    {kind::kQuarnLathe, "Quarn Lathe", "Quarn Lathe|*.NCL"},
};

const KindFiles* FilesOf(std::int16_t k) {
  // Linear search; null for any kind not in the table, which the callers treat as a device without
  // files.
  for (const auto& f : kKindFiles)
    if (f.Kind == k) return &f;
  return nullptr;
}

// The device record behind a robot or CNC window; null for other windows.
core::DeviceRecord* RecordOf(Workcell& cell, const WindowModel& window) {
  // The slot is bounds-checked against the family's record table before it is used as an index.
  const auto slot = static_cast<std::size_t>(window.Slot());
  if (window.Kind() == core::WindowKind::Robot && slot < cell.Robots.size()) return &cell.Robots[slot];
  if (window.Kind() == core::WindowKind::Cnc && slot < cell.CncMachines.size())
    return &cell.CncMachines[slot];
  return nullptr;
}

bool AnyWindowLoaded(const Workcell& cell) {
  // Robot, CNC, expander and subroutine windows are checked, and the cell definition window counts
  // as well.
  for (const auto* windows :
       {&cell.RobotWindows, &cell.CncWindows, &cell.ExpanderWindows, &cell.SubroutineWindows}) {
    for (const auto& w : *windows)
      if (w->Loaded()) return true;
  }
  return cell.CellDefinitionWindow->Loaded();
}

}  // namespace

std::int16_t KindOfTag(std::string_view tag) {
  // Upper-cases the tag, then compares it with ProgramFileTag of each of the seven kinds; 0 when
  // none matches. Example: "cor" returns the kind whose tag is "COR".
  std::string t(tag);
  std::transform(t.begin(), t.end(), t.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  for (std::int16_t k : {kind::kCorvin, kind::kOsprane, kind::kOspranePlus, kind::kKelvarn1, kind::kKelvarn2,
                         kind::kQuarnMill, kind::kQuarnLathe}) {
    if (core::ProgramFileTag(k) == t) return k;
  }
  return 0;
}

core::FileDialogRequest OpenProjectDialog(std::int16_t level, std::int16_t defaultRob) {
  // Any level other than 1 offers the multi-kind filter with Corvin, Osprane and project files.
  if (level != 1) return Dialog("Load Corvin File", "Corvin|*.cor|Osprane|*.osp|TESKA|*.tsk|", "COR");
  const KindFiles* f = FilesOf(defaultRob);
  // A configured kind not in the table falls back to Corvin. Example: defaultRob is kQuarnLathe,
  // giving "Load Quarn Lathe File" with filter "Quarn Lathe|*.ncl".
  if (!f) f = FilesOf(kind::kCorvin);
  // Single-device mode opens by the configured kind; the default extension
  // stays "COR" for every kind, as the dialog always had it.
  return Dialog(std::string("Load ") + f->Title + " File",
                defaultRob == kind::kQuarnMill    ? "Quarn Mill|*.ncm"
                : defaultRob == kind::kQuarnLathe ? "Quarn Lathe|*.ncl"
                                                  : f->Filter,
                "COR");
}

core::FileDialogRequest SaveProjectDialog() { return Dialog("Save Teska Project", "TESKA|*.tsk", "TSK"); }

core::FileDialogRequest LoadDeviceDialog(std::int16_t k) {
  const KindFiles* f = FilesOf(k);
  // An unknown kind yields an empty dialog request rather than null.
  if (!f) return Dialog("", "", "");
  // The default extension is the kind's tag itself.
  return Dialog(std::string("Load ") + f->Title + " File", f->Filter, std::string(core::ProgramFileTag(k)));
}

core::FileDialogRequest SaveDeviceDialog(std::int16_t k) {
  const KindFiles* f = FilesOf(k);
  if (!f) return Dialog("", "", "");
  return Dialog(std::string("Save ") + f->Title + " File", f->Filter, std::string(core::ProgramFileTag(k)));
}

core::FileDialogRequest LoadCellDefinitionDialog() {
  return Dialog("Load Cell Definition", "Cell Definition|*.DEF", "DEF");
}
core::FileDialogRequest SaveCellDefinitionDialog() {
  return Dialog("Save Cell Definition", "Cell Definition|*.DEF", "DEF");
}

core::Bytes ProjectFiles::WriteProjectBytes(Workcell& cell) {
  // The header goes out before the scope opens, so every section a window writes lands after it.
  BinaryWriter w;
  WriteHeader(w, "TSK");
  CurrentFileScope scope(cell, nullptr, &w, cell.ProjectFileName, core::kFileVersion);
  WriteCellDefinitionSection(w, cell);
  // The cell definition window's placement follows its section directly.
  WritePlacement(w, cell.CellDefinitionWindow->SavedPlacement);
  const auto& options = cell.Options;
  // Entries are walked in Devices order; TableIndex is the slot in the family's window and record
  // tables.
  for (std::size_t e = 0; e < cell.Devices.size(); ++e) {
    const core::DeviceEntry& entry = cell.Devices[e];
    const auto slot = static_cast<std::size_t>(entry.TableIndex);
    switch (core::FamilyOf(entry.Kind)) {
      case core::DeviceFamily::Cnc: {
        // The CNC window writes its program section through the current writer, then its
        // placement.
        cell.CncWindows[slot]->RunCommand("Save");
        WritePlacement(w, cell.CncWindows[slot]->SavedPlacement);
        const bool mill = entry.Kind == kind::kQuarnMill;
        // Any CNC kind other than the mill counts as a lathe here. The file does not record which
        // optional placements it holds, so the options must be the same when it is read back or
        // every later field shifts.
        if (options[mill ? core::option::kShowMillCueCard : core::option::kShowLatheCueCard] != 0) {
          WritePlacement(w, Other(cell, RoleKey(mill ? "MillCue" : "LatheCue", e)));
        }
        break;
      }
      // Expanders carry a placement only, no program section.
      case core::DeviceFamily::Expander: WritePlacement(w, cell.ExpanderWindows[slot]->SavedPlacement); break;
      case core::DeviceFamily::Robot:
        // A robot writes its section, its placement, elevation and plan placements when device
        // graphics are on, then always its XYZ window placement.
        cell.RobotWindows[slot]->RunCommand("Save");
        WritePlacement(w, cell.RobotWindows[slot]->SavedPlacement);
        if (options[core::option::kShowDeviceGraphics] != 0) {
          WritePlacement(w, Other(cell, RoleKey("Elevation", e)));
          WritePlacement(w, Other(cell, RoleKey("Plan", e)));
        }
        WritePlacement(w, cell.RobotXyzWindows[slot]->SavedPlacement);
        break;
      case core::DeviceFamily::None: break;
    }
  }
  // Puts the saved placements back into the editors so the subroutine section writes them.
  SyncSubroutinePlacements(cell, true);
  language::WriteSubroutineSection(w, cell);
  if (options[core::option::kShowWorkcellStatus] != 0) WritePlacement(w, Other(cell, "Status"));
  if (options[core::option::kShowTeskaCueCard] != 0) WritePlacement(w, Other(cell, "TeskaCue"));
  // Take is evaluated before the scope's destructor restores the previous current file.
  return w.Take();
}

void ProjectFiles::ReadProjectBytes(Workcell& cell, const core::Bytes& data, const std::string& path,
                                    const ReadOptions& reading) {
  const auto header = ReadHeader(data);
  // Only a too-short file is rejected here; tag and version are trusted, having been checked by
  // ReadFile or the caller.
  if (!header) throw core::FileFormatError(path, 0, "File " + path + " not valid");
  BinaryReader r(data, path);
  SkipHeader(r);
  CurrentFileScope scope(cell, &r, nullptr, path, header->Version);
  // The project is read at operating level 2.
  cell.OperatingLevel = 2;
  ReadCellDefinition(cell, r, path);
  cell.CellDefinitionWindow->SavedPlacement = ReadPlacement(r);
  const auto& options = cell.Options;
  for (std::size_t e = 0; e < cell.Devices.size(); ++e) {
    const core::DeviceEntry& entry = cell.Devices[e];
    const auto slot = static_cast<std::size_t>(entry.TableIndex);
    switch (core::FamilyOf(entry.Kind)) {
      case core::DeviceFamily::Cnc: {
        // CurrentCnc is set to this machine's slot before its window runs any command.
        cell.CurrentCnc = static_cast<std::int16_t>(slot);
        core::DeviceRecord& record = cell.CncMachines[slot];
        WindowModel& window = *cell.CncWindows[slot];
        // With separate files off, or none found, the program stored in the project is read.
        const auto own = reading.SeparateCncFiles ? FindSeparateCncFile(record.FileName, path) : std::nullopt;
        if (own) {
          // The found path replaces the stored one, so the next Save writes where the file was
          // found.
          record.FileName = own->string();
          // DummyLoad runs while the project file is current, before its placement is read from
          // it; the separate file then reads under its own nested scope.
          window.RunCommand("DummyLoad");
          ReadSeparateCncFile(cell, slot, *own);
        } else {
          window.RunCommand(header->Version == core::kOldFileVersion ? "LoadOld" : "Load");
        }
        window.SavedPlacement = ReadPlacement(r);
        const bool mill = entry.Kind == kind::kQuarnMill;
        if (options[mill ? core::option::kShowMillCueCard : core::option::kShowLatheCueCard] != 0) {
          // Mirrors the write: a cue placement is present only when the same option is on.
          Other(cell, RoleKey(mill ? "MillCue" : "LatheCue", e)) = ReadPlacement(r);
        }
        break;
      }
      case core::DeviceFamily::Expander: cell.ExpanderWindows[slot]->SavedPlacement = ReadPlacement(r); break;
      case core::DeviceFamily::Robot:
        cell.RobotWindows[slot]->RunCommand("Load");
        cell.RobotWindows[slot]->SavedPlacement = ReadPlacement(r);
        if (options[core::option::kShowDeviceGraphics] != 0) {
          Other(cell, RoleKey("Elevation", e)) = ReadPlacement(r);
          Other(cell, RoleKey("Plan", e)) = ReadPlacement(r);
        }
        cell.RobotXyzWindows[slot]->SavedPlacement = ReadPlacement(r);
        break;
      case core::DeviceFamily::None: break;
    }
  }
  language::ReadSubroutineSection(r, cell);
  // After the subroutine section is read, each editor's current placement becomes its saved one.
  SyncSubroutinePlacements(cell, false);
  if (options[core::option::kShowWorkcellStatus] != 0) Other(cell, "Status") = ReadPlacement(r);
  if (options[core::option::kShowTeskaCueCard] != 0) Other(cell, "TeskaCue") = ReadPlacement(r);
}

bool ProjectFiles::ConfirmDiscard(WindowModel* active) {
  // An unmodified project needs no prompt and never blocks.
  if (!m_cell->ProjectModified) return true;
  // With no active window, the single device's window is the one to save.
  if (active == nullptr && m_cell->OperatingLevel == 1) active = m_cell->DeviceWindow(0);
  const core::Answer answer =
      Prompts() ? Prompts()->MessageBox("Save Changes", "TESKA", core::MsgButtons::YesNoCancel,
                                        core::MsgIcon::Question)
                : core::Answer::No;
  switch (answer) {
    case core::Answer::Yes:
      // At level 1 Yes saves the device program through the Save As dialog and fails when there is
      // no window to save; otherwise the project is saved, with its dialog.
      if (m_cell->OperatingLevel == 1) return active != nullptr && SaveDeviceFile(*active, true);
      return SaveProject(true);
    // Clearing the flag keeps a later check in the same flow from asking again.
    case core::Answer::No: m_cell->ProjectModified = false; return true;
    // Cancel, or any other answer, tells the caller to stop.
    default: return false;
  }
}

void ProjectFiles::NewProject(WindowModel* active) {
  if (!ConfirmDiscard(active)) return;
  m_cell->NewCell();
  m_cell->EnsureMainSubroutine();
  // At level 1 the cell definition window stays unloaded; its grid is refreshed either way.
  if (m_cell->OperatingLevel != 1) {
    m_cell->LoadWindow(*m_cell->CellDefinitionWindow);
  }
  if (auto* editor = dynamic_cast<CellDefinitionEditor*>(m_cell->CellDefinitionWindow.get()))
    editor->RefreshCellGrid();
  m_cell->ProjectModified = false;
}

// Unknown kinds return -1 without reading the ini.
std::int16_t ProjectFiles::SingleDeviceAddress(std::int16_t k) {
  core::IniFile* ini = Ini();
  const char* key = nullptr;
  bool asks = false;
  switch (k) {
    case kind::kCorvin:
      key = "CorAddr";
      // Only Corvin and the two Osprane kinds ask the chooser when the ini has no address; the
      // others return -1 then.
      asks = true;
      break;
    case kind::kOsprane:
    case kind::kOspranePlus:
      key = "OspAddr";
      asks = true;
      break;
    case kind::kKelvarn1: key = "KelvEC1Addr"; break;
    case kind::kKelvarn2: key = "KelvEC2Addr"; break;
    case kind::kQuarnMill: key = "MillAddr"; break;
    case kind::kQuarnLathe: key = "LatheAddr"; break;
    default: return -1;
  }
  std::int16_t address = ini ? static_cast<std::int16_t>(ini->ReadInt("PulseBoard", key, -1)) : -1;
  if (address == -1 && asks && m_addresses) {
    address = m_addresses->ChooseAddress(k);
    // A chosen address is stored, so the next start-up reads it without asking. Example: no
    // "CorAddr" entry and the chooser returns 5: "5" is written and 5 returned. A cancelled choice
    // (-1) is not stored.
    if (ini && address != -1) ini->WriteText("PulseBoard", key, std::to_string(address));
  }
  return address;
}

void ProjectFiles::NewDefaultCell(bool force) {
  Workcell& cell = *m_cell;
  // Without force, a cell with any loaded window is left as it is, which keeps the open project
  // after a failed read.
  if (!force && AnyWindowLoaded(cell)) return;
  cell.NewCell();
  if (core::IniFile* ini = Ini())
    cell.OperatingLevel = core::ClampLevel(ini->ReadInt("PulseBoard", "Level", 2));
  if (cell.OperatingLevel != 1) {
    cell.EnsureMainSubroutine();
    cell.LoadWindow(*cell.CellDefinitionWindow);
    if (auto* editor = dynamic_cast<CellDefinitionEditor*>(cell.CellDefinitionWindow.get()))
      editor->RefreshCellGrid();
  } else {
    const std::int16_t k =
        Ini() ? static_cast<std::int16_t>(Ini()->ReadInt("PulseBoard", "DefaultRob", 2)) : kind::kCorvin;
    if (core::FamilyOf(k) == core::DeviceFamily::Robot || core::FamilyOf(k) == core::DeviceFamily::Cnc) {
      // Kelvarn arms install nothing here: their address is only read when their file opens.
      if (k != kind::kKelvarn1 && k != kind::kKelvarn2) {
        // The address is resolved, possibly by asking, just before the device is installed.
        cell.PendingAddress = SingleDeviceAddress(k);
        int entry = 0;
        cell.InstallDevice(k, entry);
      }
    }
  }
  cell.StartingUp = false;
  cell.ProjectModified = false;
}

bool ProjectFiles::OpenProject(const std::string& fileName, bool atStartUp, WindowModel* active) {
  std::error_code ec;
  // An error from the filesystem counts as "does not exist" instead of throwing.
  const bool exists = !fileName.empty() && fs::is_regular_file(fileName, ec);
  // From the menu the save prompt comes first, even for a named file; at start-up it comes only
  // when the dialog is needed.
  if (!atStartUp && !ConfirmDiscard(active)) return false;
  if (exists) return ReadFile(fileName);
  if (atStartUp && ConfirmDiscard(active) == false) return false;
  std::int16_t defaultRob = kind::kCorvin;
  if (Ini()) defaultRob = static_cast<std::int16_t>(Ini()->ReadInt("PulseBoard", "DefaultRob", 2));
  // The configured level is written into the cell before the dialog, and stays there if the dialog
  // is cancelled.
  if (Ini()) m_cell->OperatingLevel = core::ClampLevel(Ini()->ReadInt("PulseBoard", "Level", 2));
  core::FileDialogRequest request = OpenProjectDialog(m_cell->OperatingLevel, defaultRob);
  request.FileName = m_cell->ProjectFileName;
  const auto chosen = Prompts() ? Prompts()->OpenFile(request) : std::nullopt;
  if (!chosen) {
    m_cell->StartingUp = false;
    // A cancelled dialog ends start-up with a default cell, which is kept only when no window is
    // loaded.
    NewDefaultCell();
    return false;
  }
  return ReadFile(*chosen);
}

bool ProjectFiles::ReadDeviceProgram(const core::Bytes& data, const std::string& path, std::int16_t k,
                                     std::int16_t version) {
  Workcell& cell = *m_cell;
  // A device program replaces the whole cell with a single-device cell at level 1.
  cell.OperatingLevel = 1;
  cell.NewCell();
  if (cell.CellDefinitionWindow->Loaded()) cell.UnloadWindow(*cell.CellDefinitionWindow);
  // The kind is stored as DefaultRob so the next start-up opens the same kind.
  if (Ini()) Ini()->WriteText("PulseBoard", "DefaultRob", std::to_string(k));
  cell.PendingAddress = SingleDeviceAddress(k);
  int entry = 0;
  // A failed install returns before the file is read; ReadInto ignores this result.
  if (!cell.InstallDevice(k, entry)) return false;
  // Devices[0] is the device just installed; its record keeps the path so Save writes back to it.
  core::DeviceRecord& record = (*cell.FamilyTable(k))[static_cast<std::size_t>(cell.Devices[0].TableIndex)];
  record.FileName = path;
  BinaryReader r(data, path);
  SkipHeader(r);
  CurrentFileScope scope(cell, &r, nullptr, path, version);
  const bool cnc = core::FamilyOf(k) == core::DeviceFamily::Cnc;
  // Only CNC windows use LoadOld for old files; robots always run Load.
  cell.DeviceWindow(0)->RunCommand(cnc && version == core::kOldFileVersion ? "LoadOld" : "Load");
  return true;
}

namespace {

// Reads a file of any known kind into a workcell. Throws on a damaged file.
void ReadInto(Workcell& cell, const core::Bytes& data, const std::string& path, const Header& header,
              const ReadOptions& reading,
              const std::function<bool(const core::Bytes&, const std::string&, std::int16_t, std::int16_t)>&
                  readDevice) {
  // ProjectFileName changes only after the project read returns without throwing.
  if (header.Tag == "TSK") {
    ProjectFiles::ReadProjectBytes(cell, data, path, reading);
    cell.ProjectFileName = path;
    return;
  }
  // A cell definition file reads at level 2 and keeps the current project name.
  if (header.Tag == "DEF") {
    BinaryReader r(data, path);
    SkipHeader(r);
    CurrentFileScope scope(cell, &r, nullptr, path, header.Version);
    cell.OperatingLevel = 2;
    ReadCellDefinition(cell, r, path);
    cell.EnsureMainSubroutine();
    return;
  }
  // Tags without a kind were rejected by ReadFile before this is reached.
  readDevice(data, path, KindOfTag(header.Tag), header.Version);
}

}  // namespace

bool ProjectFiles::ReadFile(const std::string& path) {
  Workcell& cell = *m_cell;
  core::Prompts* prompts = Prompts();
  if (prompts) prompts->SetBusy(true);
  // Busy's destructor clears the busy state and calls ReadFinished on every return path, early
  // failures included.
  struct Busy {
    core::Prompts* p;
    const std::function<void()>* finished;
    ~Busy() {
      if (p) p->SetBusy(false);
      if (*finished) (*finished)();
    }
  } busy{prompts, &ReadFinished};
  if (ReadStarting) ReadStarting(path);

  core::Bytes data;
  try {
    data = core::ReadWholeFile(path);
  } catch (const core::IoError& e) {
    // A read error shows the reader's own message, without the "not valid" line.
    Message(prompts, e.what(), "Load");
    NewDefaultCell();
    return false;
  }
  const auto header = ReadHeader(data);
  if (!header || !KnownVersion(header->Version)) {
    Message(prompts, NotValid(path), "Load");
    NewDefaultCell();
    return false;
  }
  if (header->Tag != "TSK" && header->Tag != "DEF" && KindOfTag(header->Tag) == 0) {
    // A known version but unknown tag is reported under a different title.
    Message(prompts, NotValid(path), "Loadall");
    NewDefaultCell();
    return false;
  }

  // Read the whole file into a scratch cell first: the open project is replaced
  // only by a file that reads completely.
  try {
    // The scratch cell shares the factory and copies the options, since the project layout depends
    // on the options.
    Workcell scratch({}, cell.Factory());
    scratch.Options = cell.Options;
    // Built without an address chooser, so the scratch pass never asks the user for an address.
    ProjectFiles scratchFiles(scratch);
    ReadInto(scratch, data, path, *header, Reading,
             [&scratchFiles](const core::Bytes& d, const std::string& p, std::int16_t k, std::int16_t v) {
               return scratchFiles.ReadDeviceProgram(d, p, k, v);
             });
  } catch (const core::TeskaError& e) {
    // The first line is the system's message; the second names the damage.
    Message(prompts, NotValid(path, e.what()), "Load");
    // Not forced: when windows are loaded the open project stays, untouched by the scratch read.
    NewDefaultCell();
    return false;
  } catch (const std::bad_alloc&) {
    Message(prompts, NotValid(path, "not enough memory to read it"), "Load");
    NewDefaultCell();
    return false;
  }

  try {
    // The second pass may ask for an address, since this object has the chooser.
    ReadInto(cell, data, path, *header, Reading,
             [this](const core::Bytes& d, const std::string& p, std::int16_t k, std::int16_t v) {
               return ReadDeviceProgram(d, p, k, v);
             });
  } catch (const core::TeskaError& e) {
    // The same bytes read cleanly a moment ago: a last guard, for the outside
    // world changing under us.
    Message(prompts, NotValid(path, e.what()), "Load");
    // Forced here, because the live cell may already be partly replaced.
    NewDefaultCell(true);
    return false;
  } catch (const std::bad_alloc&) {
    Message(prompts, NotValid(path, "not enough memory to read it"), "Load");
    NewDefaultCell(true);
    return false;
  }
  // Only a project file sets the window title.
  if (header->Tag == "TSK") SetTitleFromProject();
  FinishRead();
  return true;
}

void ProjectFiles::FinishRead() {
  Workcell& cell = *m_cell;
  // Clearing these after a successful read means the read itself never leaves the project marked
  // modified.
  cell.ProjectModified = false;
  cell.StartingUp = false;
  if (auto* editor = dynamic_cast<CellDefinitionEditor*>(cell.CellDefinitionWindow.get())) {
    // At level 1 the cell definition editor is refreshed but not loaded.
    if (cell.OperatingLevel != 1 && !editor->Loaded()) cell.LoadWindow(*editor);
    editor->RefreshCellGrid();
  }
  // Timers are enabled only for robot windows that are loaded.
  for (auto& w : cell.RobotWindows)
    if (w->Loaded()) w->TimerEnabled = true;
}

void ProjectFiles::SetTitleFromProject() {
  if (auto* host = m_cell->Services().host) host->SetMainTitle("TESKA4 - (" + m_cell->ProjectFileName + ")");
}

bool ProjectFiles::SaveTo(const std::string& path, std::string_view tag, WindowModel* window) {
  Workcell& cell = *m_cell;
  BinaryWriter w;
  WriteHeader(w, tag);
  {
    CurrentFileScope scope(cell, nullptr, &w, path, core::kFileVersion);
    if (window == nullptr) {
      // A null window means a cell definition file; otherwise the window writes its own section.
      WriteCellDefinitionSection(w, cell);
    } else {
      window->RunCommand("Save");
    }
  }
  try {
    core::WriteFileAtomically(path, w.Data());
  } catch (const core::IoError&) {
    Message(Prompts(), "Unable to open " + path, "TESKA");
    return false;
  }
  return true;
}

bool ProjectFiles::SaveProject(bool withDialog) {
  Workcell& cell = *m_cell;
  std::string path = cell.ProjectFileName;
  // The dialog appears when asked for or when the project has no name yet; cancelling returns
  // false with nothing changed.
  if (withDialog || path.empty()) {
    core::FileDialogRequest request = SaveProjectDialog();
    request.FileName = cell.ProjectFileName;
    const auto chosen = Prompts() ? Prompts()->SaveFile(request) : std::nullopt;
    if (!chosen) return false;
    path = *chosen;
  }
  // The name and title change before the write, so they stay even when writing fails.
  cell.ProjectFileName = path;
  SetTitleFromProject();
  const core::Bytes data = WriteProjectBytes(cell);
  try {
    core::WriteFileAtomically(path, data);
  } catch (const core::IoError&) {
    Message(Prompts(), "Unable to open " + path, "TESKA");
    return false;
  }
  // The modified flag is cleared only after the file is written.
  cell.ProjectModified = false;
  return true;
}

bool ProjectFiles::SaveDeviceFile(WindowModel& active, bool withDialog, const std::string& suggested) {
  Workcell& cell = *m_cell;
  if (active.Kind() == core::WindowKind::CellDefinition) {
    // The cell definition always goes through the dialog, whatever withDialog says, and is saved
    // with the "DEF" tag.
    const auto chosen = Prompts() ? Prompts()->SaveFile(SaveCellDefinitionDialog()) : std::nullopt;
    return chosen && SaveTo(*chosen, "DEF", nullptr);
  }
  core::DeviceRecord* record = RecordOf(cell, active);
  // Windows that are not robot or CNC, and kinds without a file table entry, get an error message.
  if (!record || !FilesOf(record->Kind)) {
    Message(Prompts(), "An error has occurred Saving your program", "TESKA");
    return false;
  }
  std::string path = record->FileName;
  if (withDialog || path.empty()) {
    core::FileDialogRequest request = SaveDeviceDialog(record->Kind);
    request.FileName = suggested.empty() ? record->FileName : suggested;
    const auto chosen = Prompts() ? Prompts()->SaveFile(request) : std::nullopt;
    if (!chosen) return false;
    path = *chosen;
    // The chosen name is stored before the write, so it stays even if the write fails.
    record->FileName = path;
  }
  return SaveTo(path, core::ProgramFileTag(record->Kind), &active);
}

bool ProjectFiles::LoadDeviceFile(WindowModel& active) {
  Workcell& cell = *m_cell;
  if (active.Kind() == core::WindowKind::CellDefinition) {
    const auto chosen = Prompts() ? Prompts()->OpenFile(LoadCellDefinitionDialog()) : std::nullopt;
    if (!chosen) return false;
    core::Bytes data;
    try {
      data = core::ReadWholeFile(*chosen);
    } catch (const core::IoError& e) {
      Message(Prompts(), e.what(), "Loadgrid");
      return false;
    }
    const auto header = ReadHeader(data);
    // The DEF header is checked here for a "Loadgrid" message; ReadFile then reads the file again
    // and replaces the cell through its DEF path.
    if (!header || header->Tag != "DEF" || !KnownVersion(header->Version)) {
      Message(Prompts(), NotValid(*chosen), "Loadgrid");
      return false;
    }
    return ReadFile(*chosen);
  }
  core::DeviceRecord* record = RecordOf(cell, active);
  if (!record || !FilesOf(record->Kind)) {
    Message(Prompts(), "An error has occurred Loading your program", "TESKA");
    return false;
  }
  core::FileDialogRequest request = LoadDeviceDialog(record->Kind);
  request.FileName = record->FileName;
  const auto chosen = Prompts() ? Prompts()->OpenFile(request) : std::nullopt;
  if (!chosen) return false;
  // A file that does not load leaves the window, and the file its next Save
  // writes, as they were.
  const std::string previousFileName = record->FileName;
  // The new name is set first; each failure path below puts the previous one back.
  record->FileName = *chosen;
  if (active.Kind() == core::WindowKind::Cnc) {
    // ReadSeparateCncFile reports its own failures and leaves the window as it was.
    if (ReadSeparateCncFile(cell, static_cast<std::size_t>(active.Slot()), *chosen)) return true;
    record->FileName = previousFileName;
    return false;
  }
  // Reports the failure and restores the file name; returns false for the caller to pass on.
  const auto fail = [&](const std::string& text) {
    Message(Prompts(), text, "Loadgrid");
    record->FileName = previousFileName;
    return false;
  };
  core::Bytes data;
  try {
    data = core::ReadWholeFile(*chosen);
  } catch (const core::IoError& e) {
    return fail(NotValid(*chosen, e.what()));
  }
  const auto header = ReadHeader(data);
  if (!header || header->Tag != core::ProgramFileTag(record->Kind) || !KnownVersion(header->Version))
    return fail(NotValid(*chosen));
  try {
    BinaryReader r(data, *chosen);
    SkipHeader(r);
    CurrentFileScope scope(cell, &r, nullptr, *chosen, header->Version);
    // Robot windows run Load whatever the version, unlike CNC windows.
    active.RunCommand("Load");
  } catch (const core::TeskaError& e) {
    return fail(NotValid(*chosen, e.what()));
  }
  return true;
}

}  // namespace teska::cell
