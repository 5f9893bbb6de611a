/*
 * Shows the cell definition editor's rows as a read-only two-column table and keeps the table's
 * current row and the editor's current row in step. The grid model copies nothing: every rowCount
 * and data call reads the editor's Rows(), and Refresh resets the model so the view asks again.
 * Moves made by the user are pushed into the editor in currentChanged. Moves made by code set
 * m_syncing, so they are not pushed back. Double-click and Enter both go through EditCurrent,
 * which refreshes and emits CellChanged only when the editor reports an edit.
 */
#include "ui/cell/CellDefinitionView.h"

#include <QHeaderView>
#include <QKeyEvent>

#include "cell/CellDefinitionEditor.h"
#include "core/Workcell.h"
#include "platform/QtText.h"
#include "ui/language/ProgramColours.h"

namespace teska::ui {

using platform::Q;

namespace {

// Colour slots of the workcell, read through ColourPair for the header's background and text.
constexpr int kHeadingBackground = 23;
constexpr int kHeadingText = 24;

}  // namespace

// --- CellDefinitionGridModel ---------------------------------------------------

CellDefinitionGridModel::CellDefinitionGridModel(cell::CellDefinitionEditor& editor, QObject* parent)
    : QAbstractTableModel(parent), m_editor(&editor) {}

// A reset with nothing in between: the view drops its rows and its current index and asks the
// editor again.
void CellDefinitionGridModel::Refresh() {
  beginResetModel();
  endResetModel();
}

int CellDefinitionGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_editor->Rows().size());
}

int CellDefinitionGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant CellDefinitionGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || role != Qt::DisplayRole) return {};
  const auto& rows = m_editor->Rows();
  // Guards against a row index beyond the editor's current rows.
  if (index.row() >= static_cast<int>(rows.size())) return {};
  const cell::CellGridRow& row = rows[static_cast<std::size_t>(index.row())];
  return Q(index.column() == 0 ? row.Column1 : row.Column2);
}

QVariant CellDefinitionGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
  return section == 0 ? QStringLiteral("Device") : QStringLiteral("Connection");
}

// The listing is built by the Cell menu and the panels; nothing is typed into it.
Qt::ItemFlags CellDefinitionGridModel::flags(const QModelIndex& /*index*/) const {
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// --- CellDefinitionView ----------------------------------------------------------

CellDefinitionView::CellDefinitionView(cell::CellDefinitionEditor& editor, core::Workcell& cell,
                                       QWidget* parent)
    : QTableView(parent), m_editor(&editor), m_cell(&cell) {
  setObjectName(QStringLiteral("CellDefinitionGrid"));
  m_model = new CellDefinitionGridModel(editor, this);
  setModel(m_model);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  setShowGrid(true);
  verticalHeader()->setVisible(false);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  horizontalHeader()->setStretchLastSection(true);
  // The editor's current row is set first because EditSelected works on the editor's selection,
  // not the view's.
  connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    if (!index.isValid()) return;
    m_editor->SetCurrentRow(index.row());
    EditCurrent();
  });
  ApplySettings();
  Refresh();
}

void CellDefinitionView::ApplySettings() {
  setFont(DisplayFont(*m_cell));
  const auto [back, text] = ColourPair(*m_cell, kProgramBackground, kProgramText);
  QPalette p = palette();
  // Base and Window both take the background, so the area below the last row matches the rows.
  p.setColor(QPalette::Base, back);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Window, back);
  setPalette(p);
  // A style sheet, because styles differ in which palette roles paint a header.
  const auto [headBack, headText] = ColourPair(*m_cell, kHeadingBackground, kHeadingText);
  horizontalHeader()->setStyleSheet(QStringLiteral("QHeaderView::section { background-color: %1; color: %2; "
                                                   "border: 1px solid %3; padding: 2px 4px; }")
                                        .arg(headBack.name(), headText.name(), headBack.darker(140).name()));
  horizontalHeader()->setFont(font());
  // Row height follows the font: a font 16 pixels high gives 22-pixel rows.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
}

void CellDefinitionView::Refresh() {
  // m_syncing is held across the reset, so the current-index changes it causes are not written
  // into the editor.
  m_syncing = true;
  m_model->Refresh();
  m_syncing = false;
  SyncCurrentRow();
  emit SelectionChanged();
}

void CellDefinitionView::SyncCurrentRow() {
  if (m_model->rowCount() == 0) return;
  m_syncing = true;
  // Keeps the column the user was in. A row move lands on column 0 only when there was no current
  // index.
  const int column = currentIndex().isValid() ? currentIndex().column() : 0;
  // An editor row outside the table yields an invalid index, which clears the current cell.
  setCurrentIndex(m_model->index(m_editor->CurrentRow(), column));
  m_syncing = false;
}

void CellDefinitionView::EditCurrent() {
  if (!m_editor->EditSelected()) return;
  Refresh();
  emit CellChanged();
}

void CellDefinitionView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  // Ignored while code moves the index, and for moves between columns of one row, so
  // SelectionChanged fires here only when the row changes.
  if (m_syncing || !current.isValid() || current.row() == previous.row()) return;
  m_editor->SetCurrentRow(current.row());
  emit SelectionChanged();
}

void CellDefinitionView::keyPressEvent(QKeyEvent* event) {
  // Return and Enter open the panel and are not passed on to the table.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    EditCurrent();
    return;
  }
  QTableView::keyPressEvent(event);
}

QWidget* CreateCellDefinitionView(cell::CellDefinitionEditor& editor, core::Workcell& cell, QWidget* parent) {
  return new CellDefinitionView(editor, cell, parent);
}

}  // namespace teska::ui
