/*
 * Writes and reads a workcell's subroutine section: the highest slot index, then for each slot a
 * record, and for in-use slots the line block and four placement values. The writer and reader
 * keep the same field order. Reading checks counts against the bytes left before allocating, reads
 * the whole section into SubroutineData first, and only then resizes the workcell and fills each
 * editor. Fields are copied in again and loaded through the workcell.
 */
#include "language/SubroutineSection.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/Workcell.h"
#include "language/SubroutineEditor.h"

namespace teska::language {

namespace {

// Smallest possible sizes, used to refuse counts that cannot fit in what is left
// of the file before anything is allocated for them.
constexpr std::size_t kMinRecordBytes = 44 + 2;               // record plus an empty name
// For example, a count of 1000 lines needs at least 18000 bytes left, or the read stops before any
// allocation.
constexpr std::size_t kMinLineBytes = 2 + 2 + 2 + 5 * 2 + 2;  // empty texts
constexpr std::size_t kPlacementValues = 4;

struct SubroutineData {
  core::SubroutineRecord Record;
  std::vector<StatementLine> Lines;
  std::array<std::int16_t, kPlacementValues> Placement{};
};

void WriteRecord(core::BinaryWriter& out, const core::SubroutineRecord& r) {
  out.WriteInt16(r.InUse);
  out.WriteInt16(r.RunState);
  out.WriteInt16(r.CallDepth);
  // ReadRecord reads the fields in exactly this order, so the two must change together.
  for (const std::int16_t line : r.ReturnLines) out.WriteInt16(line);
  out.WriteInt32(r.WaitUntil);
  out.WriteInt16(r.Phase);
  out.WriteText(r.Name);
}

core::SubroutineRecord ReadRecord(core::BinaryReader& in) {
  core::SubroutineRecord r;
  r.InUse = in.ReadInt16();
  r.RunState = in.ReadInt16();
  r.CallDepth = in.ReadInt16();
  for (std::int16_t& line : r.ReturnLines) line = in.ReadInt16();
  r.WaitUntil = in.ReadInt32();
  r.Phase = in.ReadInt16();
  r.Name = in.ReadText();
  return r;
}

// The windows come from the workcell's factory; a plain window shell here means
// RegisterWindows was not called, a programming error rather than a file error.
SubroutineEditor& EditorAt(const core::Workcell& cell, std::size_t index) {
  auto* editor = dynamic_cast<SubroutineEditor*>(cell.SubroutineWindows.at(index).get());
  if (!editor)
    throw std::logic_error("subroutine window " + std::to_string(index) + " is not a SubroutineEditor");
  return *editor;
}

}  // namespace

void WriteLinesBlock(core::BinaryWriter& out, std::span<const StatementLine> lines) {
  // The count is stored as an int16, so longer lists throw instead of being cut short.
  if (lines.size() > static_cast<std::size_t>(INT16_MAX)) {
    throw std::length_error("a subroutine has more lines than a file can hold");
  }
  out.WriteInt16(static_cast<std::int16_t>(lines.size()));
  for (const StatementLine& line : lines) {
    out.WriteText(line.Label);
    out.WriteText(line.Text);
    out.WriteInt16(line.Statement);
    for (int n = 1; n <= kMaxFields; ++n) out.WriteText(line.Field(n));
    out.WriteInt16(line.Target);
  }
}

std::vector<StatementLine> ReadLinesBlock(core::BinaryReader& in) {
  const std::int16_t count = in.ReadInt16();
  if (count < 0) in.Fail("negative line count");
  if (static_cast<std::size_t>(count) * kMinLineBytes > in.Remaining())
    in.Fail("line count runs past the end");
  std::vector<StatementLine> lines(static_cast<std::size_t>(count));
  for (StatementLine& line : lines) {
    line.Label = in.ReadText();
    line.Text = in.ReadText();
    line.Statement = in.ReadInt16();
    // Statement indexes outside the table are refused before a line can use them.
    if (line.Statement < 0 || line.Statement >= kStatementCount) in.Fail("statement index out of range");
    for (int n = 1; n <= kMaxFields; ++n) line.Field(n) = in.ReadText();
    line.Target = in.ReadInt16();
  }
  // Depths are not stored in the file; they are computed once the lines are read.
  ComputeIndents(lines);
  return lines;
}

void WriteSubroutineSection(core::BinaryWriter& out, const core::Workcell& cell) {
  // At least one record, for Main, is written; the stored value is the highest index, so 3 slots
  // store 2.
  const std::size_t count = std::max<std::size_t>(cell.Subroutines.size(), 1);
  if (count - 1 > static_cast<std::size_t>(INT16_MAX))
    throw std::length_error("too many subroutines for a file");
  out.WriteInt16(static_cast<std::int16_t>(count - 1));
  for (std::size_t i = 0; i < count; ++i) {
    const core::SubroutineRecord record =
        i < cell.Subroutines.size() ? cell.Subroutines[i] : core::SubroutineRecord{};
    WriteRecord(out, record);
    // A free slot writes only its record; the reader skips the lines for the same test.
    if (record.InUse == 0) continue;
    const SubroutineEditor& editor = EditorAt(cell, i);
    WriteLinesBlock(out, editor.Lines());
    for (const std::int16_t v : editor.Placement) out.WriteInt16(v);
  }
}

void ReadSubroutineSection(core::BinaryReader& in, core::Workcell& cell) {
  const std::int16_t highest = in.ReadInt16();
  if (highest < 0) in.Fail("negative highest subroutine index");
  const std::size_t count = static_cast<std::size_t>(highest) + 1;
  // Each slot needs at least 46 bytes; a highest index of 99 needs 4600 bytes left.
  if (count * kMinRecordBytes > in.Remaining()) in.Fail("subroutine count runs past the end");

  std::vector<SubroutineData> read(count);
  for (SubroutineData& sub : read) {
    sub.Record = ReadRecord(in);
    if (sub.Record.InUse == 0) continue;
    sub.Lines = ReadLinesBlock(in);
    for (std::int16_t& v : sub.Placement) v = in.ReadInt16();
  }

  cell.ResizeSubroutines(count);
  // Every window is checked to be an editor before any slot is changed; otherwise a logic_error is
  // thrown.
  for (std::size_t i = 0; i < count; ++i) EditorAt(cell, i);
  for (std::size_t i = 0; i < count; ++i) {
    SubroutineData& sub = read[i];
    cell.Subroutines[i] = sub.Record;
    if (sub.Record.InUse == 0) continue;
    SubroutineEditor& editor = EditorAt(cell, i);
    editor.Caption = sub.Record.Name;
    // SetLines also starts a new undo history for the editor.
    editor.SetLines(std::move(sub.Lines));
    editor.Placement = sub.Placement;
    // Through the workcell, so that a view appears for the window.
    cell.LoadWindow(editor);
  }
}

}  // namespace teska::language
