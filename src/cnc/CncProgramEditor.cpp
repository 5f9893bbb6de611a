/*
 * Keeps one CNC program per window and runs the word commands a project file or menu sends to it:
 * load, save, copy, paste, insert, export, print and others. Loading replaces the program through
 * SetProgram, which also resets the current row and the undo and redo history. m_fresh marks a
 * program made by Clear, so OnLoad can rebuild it for the right machine once the window knows its
 * slot. FindCncWindow picks a loaded editor for a machine kind, preferring the workcell's current
 * CNC slot.
 */
#include "cnc/CncProgramEditor.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

#include "cnc/CncGrid.h"
#include "cnc/CncSection.h"
#include "cnc/CncTransferArea.h"
#include "core/Cp1252.h"
#include "core/KeystrokeSink.h"
#include "core/Printer.h"
#include "core/Text.h"
#include "core/Workcell.h"

namespace teska::cnc {

namespace {

// Both accessors throw std::logic_error when the window has no cell or the matching stream is not
// open.
core::BinaryReader& FileReader(const core::WindowModel& window) {
  core::BinaryReader* in = window.Cell() ? window.Cell()->File.Reader : nullptr;
  if (!in) throw std::logic_error("CNC window read without a file open for reading");
  return *in;
}

core::BinaryWriter& FileWriter(const core::WindowModel& window) {
  core::BinaryWriter* out = window.Cell() ? window.Cell()->File.Writer : nullptr;
  if (!out) throw std::logic_error("CNC window save without a file open for writing");
  return *out;
}

}  // namespace

CncProgramEditor::CncProgramEditor(const CncWindowServices& services)
    : core::WindowModel(core::WindowKind::Cnc), m_program(CncProgram::New(core::kind::kQuarnMill)) {
  SetServices(services);
}

CncProgramEditor::~CncProgramEditor() = default;

void CncProgramEditor::SetServices(const CncWindowServices& services) {
  SetTransferArea(services.TransferArea);
  m_printer = services.Printer;
  m_keys = services.Keystrokes;
}

void CncProgramEditor::SetTransferArea(CncTransferArea* area) {
  // A null area is replaced by one the editor creates once and keeps, so m_transfer is never null
  // after this.
  if (!area) {
    if (!m_ownArea) m_ownArea = std::make_unique<CncTransferArea>();
    area = m_ownArea.get();
  }
  m_transfer = area;
}

std::int16_t CncProgramEditor::MachineKind() const {
  const core::Workcell* cell = Cell();
  // Only a slot holding a lathe reports lathe; no cell, a bad slot or any other kind all count as
  // a mill.
  if (cell && Slot() >= 0 && Slot() < static_cast<int>(cell->CncMachines.size()) &&
      cell->CncMachines[static_cast<std::size_t>(Slot())].Kind == core::kind::kQuarnLathe) {
    return core::kind::kQuarnLathe;
  }
  return core::kind::kQuarnMill;
}

void CncProgramEditor::SetProgram(CncProgram program) {
  // An empty program gets one new block and the empty comment 0, keeping the rule of at least one
  // block and comment 0.
  if (program.Blocks.empty()) program.Blocks.assign(1, NewProgramBlock(MachineKind()));
  if (program.Comments.empty()) program.Comments.emplace_back();
  m_program = std::move(program);
  m_currentRow = 1;
  // A loaded program is no longer fresh, so a later OnLoad does not clear it.
  m_fresh = false;
  m_undo.clear();
  m_redo.clear();
}

void CncProgramEditor::SetCurrentRow(int row) { m_currentRow = std::clamp(row, 1, RowCount()); }

void CncProgramEditor::Clear() {
  m_program = CncProgram::New(MachineKind());
  m_currentRow = 1;
  // Clear marks the program fresh, so OnLoad rebuilds it once the machine kind is known.
  m_fresh = true;
  m_undo.clear();
  m_redo.clear();
}

// Each known word runs its command. Unknown words, including "GetRem", do nothing, and Changed
// fires after every word either way.
void CncProgramEditor::RunCommand(std::string_view word) {
  if (core::SameWord(word, "Load")) {
    LoadSection(FileReader(*this));
  } else if (core::SameWord(word, "LoadOld")) {
    LoadOldSection(FileReader(*this));
  } else if (core::SameWord(word, "DummyLoad")) {
    DummyLoadSection(FileReader(*this), Cell()->File.Version);
  } else if (core::SameWord(word, "Save")) {
    SaveSection(FileWriter(*this));
  } else if (core::SameWord(word, "Copy")) {
    CopyOut(true);
  } else if (core::SameWord(word, "CopyD")) {
    CopyOut(false);
  } else if (core::SameWord(word, "Get")) {
    GetIn(true);
  } else if (core::SameWord(word, "GetD")) {
    GetIn(false);
  } else if (core::SameWord(word, "Paste")) {
    PasteCommand();
  } else if (core::SameWord(word, "Append")) {
    AppendCommand();
  } else if (core::SameWord(word, "Insert")) {
    Insert();
  } else if (core::SameWord(word, "Delete")) {
    Delete();
  } else if (core::SameWord(word, "Clear")) {
    Clear();
  } else if (core::SameWord(word, "Export")) {
    const std::string text = ExportText();
    // The export text is converted from UTF-8 to Windows-1252 bytes before it is written.
    const std::string bytes = core::Utf8ToCp1252(text);
    FileWriter(*this).WriteBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  } else if (core::SameWord(word, "Print")) {
    if (m_printer) Print(*m_printer);
  } else if (core::SameWord(word, "WritePrint")) {
    if (m_keys) TypeListing(*m_keys);
  } else if (core::SameWord(word, "Resize")) {
    if (Resized) Resized();
  }
  // "GetRem" does nothing.
  if (Changed) Changed();
}

void CncProgramEditor::LoadSection(core::BinaryReader& in) {
  // A current-layout load gets default pen colours and unassigned depths; an old-layout load keeps
  // the pens as read.
  CncProgram program = ReadCncSection(in, CncBlockLayout::Current);
  ResetPens(program);
  SetProgram(std::move(program));
  m_modified = false;
}

void CncProgramEditor::LoadOldSection(core::BinaryReader& in) {
  SetProgram(ReadCncSection(in, CncBlockLayout::Old));
  m_modified = false;
}

void CncProgramEditor::DummyLoadSection(core::BinaryReader& in, std::int16_t fileVersion) {
  // A project of the old version holds old-layout blocks; skipping them as
  // current ones would lose the position of every section after this one.
  CncProgram program = ReadCncSection(in, LayoutOfVersion(fileVersion), CncBlockReading::Skip);
  ResetPens(program);
  m_program.Pens = std::move(program.Pens);
  m_program.Settings = program.Settings;
  m_fresh = false;
}

void CncProgramEditor::SaveSection(core::BinaryWriter& out) {
  WriteCncSection(out, m_program);
  m_modified = false;
}

// A window starts with a new program for its machine, which is known only once
// the window is loaded for its record.
void CncProgramEditor::OnLoad() {
  if (m_fresh) Clear();
}

// Closing a window discards its program, as unloading a form does.
void CncProgramEditor::OnUnload() {
  // m_modified is cleared after Clear so the discarded program no longer counts as changed.
  Clear();
  m_modified = false;
}

void CncProgramEditor::ResetPens(CncProgram& program) const {
  const std::int16_t machineKind = MachineKind();
  for (std::size_t i = 0; i < program.Pens.size(); ++i) {
    // Pen i + 1 gets the machine's default colour, and Depth -1 marks it as not assigned.
    program.Pens[i].Colour = DefaultPenColour(machineKind, static_cast<int>(i + 1));
    program.Pens[i].Depth = -1;
  }
}

void RegisterWindows(core::WindowFactory& factory, const CncWindowServices& services) {
  // The services are captured by value, so every window the factory makes uses the same copy.
  factory.Cnc = [services](core::WindowKind) { return std::make_unique<CncProgramEditor>(services); };
}

CncProgramEditor* FindCncWindow(core::Workcell& cell, std::int16_t machineKind) {
  const auto windowAt = [&cell, machineKind](std::size_t slot) -> CncProgramEditor* {
    if (slot >= cell.CncWindows.size() || slot >= cell.CncMachines.size()) return nullptr;
    if (cell.CncMachines[slot].Kind != machineKind) return nullptr;
    auto* editor = dynamic_cast<CncProgramEditor*>(cell.CncWindows[slot].get());
    return editor && editor->Loaded() ? editor : nullptr;
  };
  // The current slot is tried first, with a negative CurrentCnc treated as slot 0. After that the
  // first loaded editor whose machine has the requested kind is returned, or null when there is
  // none.
  if (auto* current = windowAt(static_cast<std::size_t>(std::max<int>(0, cell.CurrentCnc)))) return current;
  for (std::size_t slot = 0; slot < cell.CncWindows.size(); ++slot)
    if (auto* window = windowAt(slot)) return window;
  return nullptr;
}

}  // namespace teska::cnc
