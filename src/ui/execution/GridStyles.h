// The three ways a subroutine window's grid is drawn while the program runs or
// is edited: running (the executing line in the NOW colours, whole row),
// selected (the current cell in the edit colours) and idle (no highlight).
#pragma once

#include <QColor>

#include "language/Interpreter.h"

class QAbstractItemView;

namespace teska::core {
class Workcell;
}

namespace teska::ui {

struct RowStyle {
  QColor Background;
  QColor Text;
};

// The colours of a row in the style; rows other than the current one always
// show the program colours.
RowStyle StyleFor(const core::Workcell& cell, language::GridStyle style, bool currentRow);

// Draws a grid in the style with currentLine (1-based) as its current row: a
// running grid selects the whole row, the others the current cell.
void ApplyGridStyle(QAbstractItemView& grid, const core::Workcell& cell, language::GridStyle style,
                    int currentLine);

}  // namespace teska::ui
