// The TESKA subroutine section of a project file: every subroutine record, and
// for each subroutine in use its lines and its window placement.
#pragma once

#include <span>
#include <vector>

#include "core/BinaryIo.h"
#include "language/StatementTable.h"

namespace teska::core {
class Workcell;
}

namespace teska::language {

// The lines block of one subroutine window: a count, then the lines. Block
// depths are not stored.
void WriteLinesBlock(core::BinaryWriter& out, std::span<const StatementLine> lines);
// Reads a lines block; the depths of the lines are computed. Throws
// core::FileFormatError on a short or damaged block.
std::vector<StatementLine> ReadLinesBlock(core::BinaryReader& in);

// Writes the section from the workcell's subroutine tables. Every subroutine
// window must be a SubroutineEditor (see RegisterWindows).
void WriteSubroutineSection(core::BinaryWriter& out, const core::Workcell& cell);

// Reads the section into the workcell: the subroutine tables take the section's
// size, every record is read whole, and each subroutine in use gets its name as
// caption, its lines and its placement, with its editor loaded. The section is
// read completely before the workcell changes, so a damaged section throws
// core::FileFormatError and leaves the tables as they were.
void ReadSubroutineSection(core::BinaryReader& in, core::Workcell& cell);

}  // namespace teska::language
