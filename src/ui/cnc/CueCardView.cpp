/*
 * Presents a core::CueCard as a read-only table of two columns, code and description.
 * CueCardGridModel reads each cell straight from the card and colours the card's current row only
 * while highlighting is on. CueCardView keeps the card's current row and the view's current index
 * in step in both directions. The card's Resized callback points at ApplySettings while the view
 * exists and is cleared in the destructor, so the card is not left calling into a destroyed view.
 */
#include "ui/cnc/CueCardView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPalette>

#include "core/Workcell.h"
#include "platform/QtText.h"
#include "ui/language/ProgramColours.h"

namespace teska::ui {

using platform::Q;

// --- CueCardGridModel ---------------------------------------------------------------

CueCardGridModel::CueCardGridModel(const core::CueCard& card, QObject* parent)
    : QAbstractTableModel(parent), m_card(&card) {}

// Returns early when nothing changes. Otherwise every cell of both columns is reported as changed,
// because data() derives its background and text roles from m_highlight.
void CueCardGridModel::SetHighlight(bool on) {
  if (on == m_highlight) return;
  m_highlight = on;
  if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, 1));
}

void CueCardGridModel::SetHighlightColours(const QColor& back, const QColor& text) {
  m_back = back;
  m_text = text;
}

int CueCardGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : m_card->RowCount();
}

int CueCardGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant CueCardGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const core::CueCardRow& row = m_card->Rows()[static_cast<std::size_t>(index.row())];
  // Card rows count from 1 and model rows from 0: when CurrentRow() is 3, model row 2 is the
  // highlighted one.
  const bool current = m_highlight && index.row() + 1 == m_card->CurrentRow();
  switch (role) {
    case Qt::DisplayRole: return Q(index.column() == 0 ? row.Code : row.Description);
    case Qt::BackgroundRole: return current ? QVariant(m_back) : QVariant();
    case Qt::ForegroundRole: return current ? QVariant(m_text) : QVariant();
    default: return {};
  }
}

Qt::ItemFlags CueCardGridModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

// --- CueCardView -------------------------------------------------------------------------

CueCardView::CueCardView(core::CueCard& card, const core::Workcell* cell, QWidget* parent)
    : QTableView(parent), m_card(&card), m_cell(cell) {
  setObjectName(QStringLiteral("CueCardGrid"));
  m_model = new CueCardGridModel(card, this);
  setModel(m_model);
  // The row highlight is drawn by the model; the view selects nothing itself.
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  horizontalHeader()->setVisible(false);
  horizontalHeader()->setStretchLastSection(true);
  verticalHeader()->setVisible(false);
  setWordWrap(false);
  card.Resized = [this] { ApplySettings(); };
  ApplySettings();
  ShowCurrentRow();
}

CueCardView::~CueCardView() { m_card->Resized = nullptr; }

void CueCardView::SetActive(bool active) { m_model->SetHighlight(active); }

void CueCardView::FollowActivation(QMdiSubWindow* child) {
  if (!child) return;
  connect(child, &QMdiSubWindow::windowStateChanged, this,
          [this](Qt::WindowStates, Qt::WindowStates now) { SetActive(now.testFlag(Qt::WindowActive)); });
}

// Without a workcell the font and colours are left as they are. The row height and the code
// column's width still follow the current font: the width is four 'M' advances plus 10 pixels.
void CueCardView::ApplySettings() {
  if (m_cell) {
    setFont(DisplayFont(*m_cell));
    const auto [back, text] = ColourPair(*m_cell, kProgramBackground, kProgramText);
    QPalette p = palette();
    p.setColor(QPalette::Base, back);
    p.setColor(QPalette::Text, text);
    setPalette(p);
    // The current row in the "NOW" colours (slots 25 and 26).
    const auto [nowBack, nowText] = ColourPair(*m_cell, 25, 26);
    m_model->SetHighlightColours(nowBack, nowText);
  }
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  setColumnWidth(0, fontMetrics().horizontalAdvance(QStringLiteral("MMMM")) + 10);
}

void CueCardView::ShowCurrentRow() {
  // A card current row of 0 maps to model row -1, which is an invalid index, so the view's current
  // index is left alone. The viewport is repainted in every case so the highlight follows the
  // card.
  const QModelIndex index = m_model->index(m_card->CurrentRow() - 1, 0);
  if (index.isValid() && index != currentIndex()) setCurrentIndex(index);
  viewport()->update();
}

void CueCardView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  // Cursor moves in the view, from arrow keys or clicks, write the 1-based row back to the card,
  // the reverse of ShowCurrentRow.
  if (current.isValid()) m_card->SetCurrentRow(current.row() + 1);
  viewport()->update();
}

// Only unmodified Home and End are taken over, through the card's FirstRow and LastRow. Every
// other key, including Ctrl+Home, keeps the table's default handling.
void CueCardView::keyPressEvent(QKeyEvent* event) {
  if (event->modifiers() == Qt::NoModifier) {
    if (event->key() == Qt::Key_Home) {
      m_card->FirstRow();
      ShowCurrentRow();
      event->accept();
      return;
    }
    if (event->key() == Qt::Key_End) {
      m_card->LastRow();
      ShowCurrentRow();
      event->accept();
      return;
    }
  }
  QTableView::keyPressEvent(event);
}

}  // namespace teska::ui
