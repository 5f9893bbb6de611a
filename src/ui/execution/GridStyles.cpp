/*
 * Chooses the background and text colours for grid rows from the run's grid style and whether a
 * row is the current one, then puts them into the grid's palette and moves its current index.
 * Plain rows use the program colours; the current row uses the NOW pair while running and the edit
 * pair when selected, and in Idle both pairs are the program colours, so the highlight cannot be
 * seen. The current row is drawn through the palette's Highlight roles, so ApplyGridStyle also
 * marks that row in the selection model.
 */
#include "ui/execution/GridStyles.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <algorithm>

#include "ui/language/ProgramColours.h"

namespace teska::ui {
namespace {

// Colour indices passed to ColourPair, like the kProgram and kEdit constants.
constexpr int kNowBackground = 25;
constexpr int kNowText = 26;

}  // namespace

RowStyle StyleFor(const core::Workcell& cell, language::GridStyle style, bool currentRow) {
  int back = kProgramBackground;
  int text = kProgramText;
  if (currentRow && style == language::GridStyle::Running) {
    back = kNowBackground;
    text = kNowText;
  } else if (currentRow && style == language::GridStyle::Selected) {
    back = kEditBackground;
    text = kEditText;
  }
  // Both indices are looked up in the cell's colours.
  const auto [background, foreground] = ColourPair(cell, back, text);
  return {background, foreground};
}

void ApplyGridStyle(QAbstractItemView& grid, const core::Workcell& cell, language::GridStyle style,
                    int currentLine) {
  const RowStyle plain = StyleFor(cell, style, false);
  const RowStyle current = StyleFor(cell, style, true);
  // Every colour group: the grid keeps its look when its window is not active,
  // which during a run (the execution window is modal) it never is.
  QPalette p = grid.palette();
  p.setColor(QPalette::Base, plain.Background);
  p.setColor(QPalette::Text, plain.Text);
  p.setColor(QPalette::Highlight, current.Background);
  p.setColor(QPalette::HighlightedText, current.Text);
  grid.setPalette(p);

  const bool running = style == language::GridStyle::Running;
  grid.setSelectionBehavior(running ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
  QAbstractItemModel* model = grid.model();
  QItemSelectionModel* selection = grid.selectionModel();
  // Palette and selection behaviour are already set, so an out-of-range line still restyles the
  // grid and only leaves the selection alone: with 10 rows, 0 or 11 returns here.
  if (!model || !selection || currentLine < 1 || currentLine > model->rowCount()) return;
  // The current column is kept and clamped: no current index gives column -1, raised to 0, and in
  // a 2-column model column 2 becomes 1.
  const int column = std::max(0, grid.currentIndex().column());
  const QModelIndex index = model->index(currentLine - 1, std::min(column, model->columnCount() - 1));
  QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
  // Rows widens the selection to the whole line, matching SelectRows above.
  if (running) flags |= QItemSelectionModel::Rows;
  selection->setCurrentIndex(index, flags);
  // The current line is scrolled into view.
  grid.scrollTo(index);
}

}  // namespace teska::ui
