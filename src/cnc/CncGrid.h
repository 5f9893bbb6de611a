// The columns of the CNC program grid (one layout for the mill, one for the
// lathe), the text each cell shows and how an entered text becomes a block
// field. Lengths show in the block's own unit (G70 inches, G71 millimetres).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cnc/CncProgram.h"

namespace teska::cnc {

enum class CncColumn { N, G, X, Y, Z, I, J, K, F, S, T, D, M, Comment };

// The columns of the machine kind's layout, in grid order (from column 1).
const std::vector<CncColumn>& GridColumns(std::int16_t machineKind);
// "N", "G", "X", … ";".
std::string ColumnCaption(CncColumn column);

// The text of a block's cell; empty fields show empty. The row number and the
// comment text are the caller's (they are not in the block).
std::string BlockCellText(const CncBlock& block, CncColumn column, bool lathe);

// Sets the field of column from the entered text (not the comment column). A
// lathe block whose scale is neither unit gets millimetres first.
void EnterBlockCell(CncBlock& block, CncColumn column, std::string_view text, bool lathe);

// Walks the program from its first block: G70 switches to inches, G71 back to
// millimetres, each from its own block onwards.
void RecomputeUnitScales(std::vector<CncBlock>& blocks);

// A block with every code field empty and no comment.
CncBlock EmptyBlock();

}  // namespace teska::cnc
