/*
 * Shows a status list as a read-only grid of two columns, names and values. StatusGridModel reads
 * rows straight from the list it points to and keeps only the row count and revision it last saw.
 * StatusWindowView owns that model, sets up the table and applies the cell's font and colours.
 * Callers call Refresh when the list may have changed, and the model compares revisions to choose
 * between doing nothing, a full reset or a repaint.
 */
#include "ui/cell/StatusWindowView.h"

#include <QHeaderView>

#include "language/RunTables.h"
#include "platform/QtText.h"
#include "ui/language/ProgramColours.h"

namespace teska::ui {

using platform::Q;

StatusGridModel::StatusGridModel(const language::StatusList& list, QObject* parent)
    : QAbstractTableModel(parent), m_list(&list), m_rows(list.RowCount()), m_revision(list.Revision()) {}

void StatusGridModel::Refresh() {
  // An unchanged revision means nothing moved, so neither a reset nor a repaint is sent.
  if (m_list->Revision() == m_revision) return;
  m_revision = m_list->Revision();
  // A different row count changes the view's set of rows, which only a model reset announces. An
  // equal count only repaints both columns: with 4 rows, dataChanged runs from (0,0) to (3,1).
  if (m_list->RowCount() != m_rows) {
    beginResetModel();
    m_rows = m_list->RowCount();
    endResetModel();
    return;
  }
  if (m_rows > 0) emit dataChanged(index(0, 0), index(m_rows - 1, 1), {Qt::DisplayRole});
}

int StatusGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

int StatusGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant StatusGridModel::data(const QModelIndex& index, int role) const {
  // The row check against the list itself covers a list that shrank before Refresh caught up with
  // it.
  if (!index.isValid() || role != Qt::DisplayRole || index.row() >= m_list->RowCount()) return {};
  const language::StatusRow& row = m_list->Rows()[static_cast<std::size_t>(index.row())];
  return Q(index.column() == 0 ? row.Name : row.Value);
}

QVariant StatusGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
  return section == 0 ? QStringLiteral("DEVICE") : QStringLiteral("STATUS");
}

StatusWindowView::StatusWindowView(const language::StatusList& list, const core::Workcell& cell,
                                   QWidget* parent)
    : QTableView(parent), m_cell(&cell) {
  setObjectName(QStringLiteral("STATUSFRM"));
  m_model = new StatusGridModel(list, this);
  setModel(m_model);
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  verticalHeader()->setVisible(false);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  horizontalHeader()->setStretchLastSection(true);
  ApplySettings();
}

void StatusWindowView::Refresh() { m_model->Refresh(); }

void StatusWindowView::ApplySettings() {
  setFont(DisplayFont(*m_cell));
  const auto [back, text] = ColourPair(*m_cell, kProgramBackground, kProgramText);
  QPalette p = palette();
  p.setColor(QPalette::Base, back);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Window, back);
  setPalette(p);
  horizontalHeader()->setFont(font());
  // Rows are 6 pixels taller than the font's line height, so a 14-pixel line gives 20-pixel rows.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
}

}  // namespace teska::ui
