/*
 * Shows a SubroutineEditor as a two-column table and keeps the view and the editor in step.
 * SubroutineGridModel reads row counts, cell texts, breakpoints and last values directly from the
 * editor and the optional debugger, and lets only the label column be edited. SubroutineView gives
 * the editor its own copy of the editor's services with the entry dialog replaced, sets the
 * editor's Changed callback, and restores both in its destructor. Keys in the statement column go
 * to the editor's PressKey. The m_syncing flag stops current-cell moves that the view makes itself
 * from being written back to the editor.
 */
#include "ui/language/SubroutineView.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include "core/Prompts.h"
#include "core/Workcell.h"
#include "language/Debugger.h"
#include "platform/QtText.h"
#include "ui/language/ProgramColours.h"
#include "ui/language/StatementEntryDialog.h"

namespace teska::ui {

using language::SubroutineEditor;
using platform::Q;

// --- SubroutineGridModel -------------------------------------------------------

SubroutineGridModel::SubroutineGridModel(SubroutineEditor& editor, const language::Debugger* debug,
                                         QObject* parent)
    : QAbstractTableModel(parent), m_editor(&editor), m_debug(debug) {}

// A full reset rather than per-row signals, so the view loses its current index; EditorChanged
// puts it back afterwards.
void SubroutineGridModel::Refresh() {
  beginResetModel();
  endResetModel();
}

int SubroutineGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : m_editor->LineCount();
}

int SubroutineGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant SubroutineGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int line = index.row() + 1;
  // With a debugger, the label column's icon is the breakpoint dot on lines that have one; without
  // a debugger no icon is ever given.
  if (m_debug && role == Qt::DecorationRole && index.column() == SubroutineEditor::kLabelColumn) {
    if (!m_debug->HasBreakpoint(m_editor->Slot(), line)) return {};
    return BreakpointMark();
  }
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  QString text = Q(m_editor->CellText(line, index.column()));
  // Only the displayed text carries the value, so an edit (EditRole) starts from the bare cell
  // text; for example a statement "X" whose line last saw 5 displays as "X    « 5 »".
  if (m_debug && role == Qt::DisplayRole && index.column() == SubroutineEditor::kStatementColumn) {
    const std::string value = m_debug->LineValue(m_editor->Slot(), line);
    if (!value.empty()) text += QStringLiteral("    \u00AB ") + Q(value) + QStringLiteral(" \u00BB");
  }
  return text;
}

// A red dot, as debuggers mark a breakpoint.
QPixmap SubroutineGridModel::BreakpointMark() {
  // Drawn once on the first call and returned from then on; the static local is initialised only
  // once even across threads.
  static const QPixmap mark = [] {
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(0x80, 0x00, 0x00));
    painter.setBrush(QColor(0xD0, 0x10, 0x10));
    painter.drawEllipse(QRectF(1, 1, 10, 10));
    return pixmap;
  }();
  return mark;
}

QVariant SubroutineGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  // Row headers count from 1 to match the editor's lines, although the view hides them.
  if (orientation == Qt::Vertical) return section + 1;
  return section == SubroutineEditor::kLabelColumn ? QStringLiteral("Label") : QStringLiteral("Statement");
}

// Only labels are typed into a cell; statements come from the entry dialog.
// Edit Lock refuses both.
Qt::ItemFlags SubroutineGridModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.column() == SubroutineEditor::kLabelColumn && !m_editor->EditLock) f |= Qt::ItemIsEditable;
  return f;
}

bool SubroutineGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || index.column() != SubroutineEditor::kLabelColumn) return false;
  // Returns the editor's verdict; when a label is refused, the cell keeps showing the editor's
  // text, since data() reads from the editor.
  return m_editor->SetLabel(index.row() + 1, value.toString().toStdString());
}

// --- SubroutineView --------------------------------------------------------------

SubroutineView::SubroutineView(SubroutineEditor& editor, core::Workcell& cell, QWidget* parent,
                               const language::Debugger* debug)
    : QTableView(parent), m_editor(&editor), m_cell(&cell), m_previousServices(editor.Services()) {
  setObjectName(QStringLiteral("SubroutineGrid"));
  m_model = new SubroutineGridModel(editor, debug, this);
  setModel(m_model);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                  QAbstractItemView::EditKeyPressed);
  verticalHeader()->setVisible(false);
  setWordWrap(false);

  // This view shows the dialog for its own editor; the rest of the services
  // stay those the editor had.
  if (m_previousServices) m_services = *m_previousServices;
  // The copy starts from the editor's previous services, if any, so only EntryDialog differs; the
  // editor then points at m_services, which lives in this view until the destructor swaps the old
  // pointer back.
  m_services.EntryDialog = [this](language::StatementEntry& entry, core::Prompts& prompts) {
    return RunEntryDialog(entry, prompts);
  };
  editor.SetServices(&m_services);
  // This replaces any earlier Changed callback; the destructor clears it rather than restoring
  // that callback.
  editor.Changed = [this] { EditorChanged(); };
  ApplySettings();
  // The grid starts on the editor's current cell.
  SyncCurrentCell();
}

// Both are undone before m_services is destroyed, so the editor keeps no pointer or callback into
// this view.
SubroutineView::~SubroutineView() {
  m_editor->Changed = nullptr;
  m_editor->SetServices(m_previousServices);
}

void SubroutineView::ApplySettings() {
  setFont(DisplayFont(*m_cell));
  const auto [back, text] = ColourPair(*m_cell, kProgramBackground, kProgramText);
  QPalette p = palette();
  p.setColor(QPalette::Base, back);
  p.setColor(QPalette::Text, text);
  // Idle: the current cell is not highlighted until the window is selected.
  p.setColor(QPalette::Highlight, back);
  p.setColor(QPalette::HighlightedText, text);
  setPalette(p);
  // Each row is the font height plus 6 pixels.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  LayOutColumns();
}

void SubroutineView::LayOutColumns() {
  const int width = viewport()->width();
  // The label column gets a fifth of the viewport and the statement column the rest, so any
  // remainder goes to statements: a width of 503 gives 100 and 403.
  setColumnWidth(SubroutineEditor::kLabelColumn, width / 5);
  setColumnWidth(SubroutineEditor::kStatementColumn, width - width / 5);
}

void SubroutineView::EditorChanged() {
  // The reset drops the current index and would call currentChanged; m_syncing keeps that from
  // moving the editor's cell before SyncCurrentCell restores it.
  m_syncing = true;
  m_model->Refresh();
  m_syncing = false;
  SyncCurrentCell();
}

void SubroutineView::SyncCurrentCell() {
  m_syncing = true;
  // Editor rows are 1-based, hence the minus one.
  setCurrentIndex(m_model->index(m_editor->CurrentRow() - 1, m_editor->CurrentColumn()));
  m_syncing = false;
}

void SubroutineView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  // Only moves made by the user are passed on; moves made during syncing and invalid indexes are
  // ignored.
  if (!m_syncing && current.isValid()) m_editor->SetCurrentCell(current.row() + 1, current.column());
}

void SubroutineView::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  LayOutColumns();
}

void SubroutineView::focusOutEvent(QFocusEvent* event) {
  QTableView::focusOutEvent(event);
  // Leaving the grid ends the statement cell's edit (a lone letter is cleared);
  // a dialog that opens from the grid's own typing is not leaving it.
  if (!QApplication::activeModalWidget()) m_editor->EndStatementEdit();
}

void SubroutineView::keyPressEvent(QKeyEvent* event) {
  using Code = language::GridKey::Code;
  const int key = event->key();
  // While a label cell is being edited, every key, Home and End included, goes to the cell editor.
  if (state() == QAbstractItemView::EditingState) {
    QTableView::keyPressEvent(event);
    return;
  }
  // Home and End go to the editor in either column, and the grid then follows the editor's cell.
  if (key == Qt::Key_Home || key == Qt::Key_End) {
    m_editor->PressKey({key == Qt::Key_Home ? Code::Home : Code::End, 0, event->isAutoRepeat()});
    SyncCurrentCell();
    return;
  }
  if (currentIndex().column() != SubroutineEditor::kStatementColumn) {
    QTableView::keyPressEvent(event);
    return;
  }
  // Enter goes to the editor, which may call back into RunEntryDialog through its services.
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    m_editor->PressKey({Code::Enter, 0, event->isAutoRepeat()});
    return;
  }
  const QString text = event->text();
  // Only one printable ASCII character without Ctrl or Alt counts: "a", "A" (Shift is allowed) and
  // "5" pass, while Ctrl+A and non-ASCII letters fall through.
  const bool printable = text.size() == 1 && text[0].unicode() >= 0x20 && text[0].unicode() < 0x7F &&
                         !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  if (printable) {
    m_editor->PressKey({Code::Character, static_cast<char>(text[0].unicode()), event->isAutoRepeat()});
    return;
  }
  // Any other key ends a typed abbreviation; moving keys still move.
  m_editor->EndStatementEdit();
  // Escape only ends the edit; other keys then move or act as in any table.
  if (key != Qt::Key_Escape) QTableView::keyPressEvent(event);
}

bool SubroutineView::RunEntryDialog(language::StatementEntry& entry, core::Prompts& prompts) {
  StatementEntryDialog dialog(entry, prompts, *m_cell, this);
  // Over the current row, starting a little inside the statement column.
  const QModelIndex index = m_model->index(m_editor->CurrentRow() - 1, SubroutineEditor::kStatementColumn);
  // The row is scrolled into view first so that visualRect gives its on-screen rectangle.
  scrollTo(index);
  const QRect cellRect = visualRect(index);
  const qreal dpi = screen() ? screen()->logicalDotsPerInchX() : 96.0;
  const QPoint offset(static_cast<int>(90 * dpi / 1440.0), static_cast<int>(80 * dpi / 1440.0) - 4);
  dialog.move(viewport()->mapToGlobal(cellRect.topLeft()) + offset);
  // Listeners get the dialog after it has been placed but before exec starts its modal loop.
  emit EntryDialogOpening(&dialog);
  // True only on accept; Escape or a reject gives false.
  return dialog.exec() == QDialog::Accepted;
}

QWidget* CreateSubroutineView(language::SubroutineEditor& editor, core::Workcell& cell, QWidget* parent,
                              const language::Debugger* debug) {
  return new SubroutineView(editor, cell, parent, debug);
}

}  // namespace teska::ui
