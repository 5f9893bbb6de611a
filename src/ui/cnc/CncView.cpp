/*
 * Presents a CncProgramEditor as an editable Qt table. CncGridModel maps zero-based model rows and
 * columns onto the editor's one-based ones, and CncView adds the current-row sync, the grid's
 * keys, a status strip under the viewport, and the Edit menu. The view installs itself as the
 * editor's Changed and Resized callbacks and removes them in its destructor. Edits made through
 * the editor, the menus or the keys therefore end in Refresh, which resets the model, puts the
 * cursor on the editor's current row and emits ProgramChanged. m_syncing keeps cursor moves that
 * the view makes itself from being written back to the editor.
 */
#include "ui/cnc/CncView.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>

#include "cnc/CncGrid.h"
#include "core/Workcell.h"
#include "platform/QtText.h"
#include "ui/cnc/CncRun.h"
#include "ui/cnc/CncWizards.h"
#include "ui/language/ProgramColours.h"

namespace teska::ui {

using cnc::CncProgramEditor;
using platform::Q;

// --- CncGridModel ---------------------------------------------------------------------

CncGridModel::CncGridModel(CncProgramEditor& editor, QObject* parent)
    : QAbstractTableModel(parent), m_editor(&editor) {}

// A reset with no change in between makes every attached view ask the editor again for counts and
// cells; it also clears the view's current index, which SyncCurrentCell restores.
void CncGridModel::Refresh() {
  beginResetModel();
  endResetModel();
}

int CncGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : m_editor->RowCount();
}

int CncGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : m_editor->ColumnCount();
}

QVariant CncGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  // Model row 0 is editor row 1; columns are shifted the same way, so model cell (2, 3) shows
  // editor cell (3, 4).
  const int row = index.row() + 1;
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return Q(m_editor->CellText(row, index.column() + 1));
    // Rows marked for Cut and Copy are drawn highlighted.
    case Qt::BackgroundRole:
      // Marked rows are drawn with white text on navy, whatever the palette set by ApplySettings.
      if (m_editor->IsSelected(row)) return QColor(0, 0, 128);
      return {};
    case Qt::ForegroundRole:
      if (m_editor->IsSelected(row)) return QColor(Qt::white);
      return {};
    default: return {};
  }
}

QVariant CncGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Only the horizontal header has captions; the vertical header is hidden by the view.
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
      section >= m_editor->ColumnCount())
    return {};
  return Q(cnc::ColumnCaption(m_editor->Columns()[static_cast<std::size_t>(section)]));
}

// The block number is the row's; the edit lock refuses every cell.
Qt::ItemFlags CncGridModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.column() > 0 && !m_editor->EditLock) f |= Qt::ItemIsEditable;
  return f;
}

bool CncGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid()) return false;
  if (m_editor->EditLock) return false;
  // EnterCell reports whether the entry may have changed more than its own column; if it did, the
  // whole table is signalled, otherwise only the edited column across all rows.
  const bool whole = m_editor->EnterCell(index.row() + 1, index.column() + 1, value.toString().toStdString());
  if (whole) {
    emit dataChanged(this->index(0, 0), this->index(rowCount() - 1, columnCount() - 1));
  } else {
    emit dataChanged(this->index(0, index.column()), this->index(rowCount() - 1, index.column()));
  }
  // Edited is connected to the view's ProgramChanged, so the caption follows each accepted cell
  // edit.
  emit Edited();
  return true;
}

// --- CncView ----------------------------------------------------------------------------

CncView::CncView(CncProgramEditor& editor, core::Workcell* cell, QWidget* parent)
    : QTableView(parent), m_editor(&editor), m_cell(cell) {
  setObjectName(QStringLiteral("CncGrid"));
  m_model = new CncGridModel(editor, this);
  setModel(m_model);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                  QAbstractItemView::EditKeyPressed);
  verticalHeader()->setVisible(false);
  horizontalHeader()->setStretchLastSection(true);
  setWordWrap(false);
  connect(m_model, &CncGridModel::Edited, this, &CncView::ProgramChanged);
  // Assigning replaces any callback already set on the editor, so the view built last is the one
  // the editor notifies.
  editor.Changed = [this] { Refresh(); };
  editor.Resized = [this] { ApplySettings(); };
  ApplySettings();
  SyncCurrentCell();
}

CncView::~CncView() {
  m_editor->Changed = nullptr;
  m_editor->Resized = nullptr;
}

void CncView::Refresh() {
  // Any currentChanged raised during the reset is not written to the editor; SyncCurrentCell then
  // moves the cursor to the editor's row.
  m_syncing = true;
  m_model->Refresh();
  m_syncing = false;
  SyncCurrentCell();
  viewport()->update();
  emit ProgramChanged();
}

void CncView::ApplySettings() {
  if (m_cell) {
    // Without a workcell the font and palette stay as they are, but row heights and column widths
    // are still set from the current font.
    setFont(DisplayFont(*m_cell));
    const auto [back, text] = ColourPair(*m_cell, kProgramBackground, kProgramText);
    QPalette p = palette();
    p.setColor(QPalette::Base, back);
    p.setColor(QPalette::Text, text);
    setPalette(p);
  }
  // Rows are the font height plus 6 px.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  const int number = fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 8;
  const int value = fontMetrics().horizontalAdvance(QStringLiteral("-000.00")) + 10;
  // Column 0 fits five digits plus 8 px, and the others fit "-000.00" plus 10 px; the loop stops
  // before the last column, which stretches. With 5 columns, columns 1 to 3 get the value width
  // and column 4 fills the rest.
  for (int c = 0; c < m_editor->ColumnCount() - 1; ++c) setColumnWidth(c, c == 0 ? number : value);
}

// --- Machine status line ------------------------------------------------------------

void CncView::SetMachineStatus(const QString& text) {
  // The label is created on the first non-empty text; an empty text before that creates nothing.
  if (m_machineStatus == nullptr) {
    if (text.isEmpty()) return;
    m_machineStatus = new QLabel(this);
    m_machineStatus->setObjectName(QStringLiteral("machineStatus"));
    m_machineStatus->setAutoFillBackground(true);
    m_machineStatus->setContentsMargins(4, 1, 4, 1);
  }
  // The ticker calls this on every tick, so an unchanged text and visibility return here without a
  // relayout.
  if (m_machineStatus->text() == text && m_machineStatus->isHidden() == text.isEmpty()) return;
  m_machineStatus->setText(text);
  m_machineStatus->setVisible(!text.isEmpty());
  // Re-running the layout resizes the bottom margin and moves the strip.
  updateGeometries();
}

QString CncView::MachineStatus() const {
  return m_machineStatus && !m_machineStatus->isHidden() ? m_machineStatus->text() : QString();
}

// The table lays out its headers in the viewport margins; the status line
// takes a strip under the viewport.
void CncView::updateGeometries() {
  QTableView::updateGeometries();
  PlaceMachineStatus();
}

void CncView::PlaceMachineStatus() {
  const bool shown = m_machineStatus != nullptr && !m_machineStatus->isHidden();
  // A hidden or absent line gives height 0, which removes the bottom margin.
  const int height = shown ? m_machineStatus->sizeHint().height() : 0;
  const QMargins margins = viewportMargins();
  // The margins are set only when the height differs, so a relayout with the same status leaves
  // them alone.
  if (margins.bottom() != height) setViewportMargins(margins.left(), margins.top(), margins.right(), height);
  if (!shown) return;
  const QRect grid = viewport()->geometry();
  // The strip spans the whole widget width directly under the viewport and is raised above the
  // table's own children.
  m_machineStatus->setGeometry(0, grid.bottom() + 1, width(), height);
  m_machineStatus->raise();
}

void CncView::SyncCurrentCell() {
  // The cursor keeps its column; with no cursor it lands on column 1, the first after the block
  // number.
  const int column = currentIndex().isValid() ? currentIndex().column() : 1;
  // Editor rows are one-based, so the model row is one less; a current row of 0 or past the end
  // gives an invalid index and nothing moves.
  const QModelIndex index = m_model->index(m_editor->CurrentRow() - 1, column);
  if (!index.isValid() || index == currentIndex()) return;
  m_syncing = true;
  setCurrentIndex(index);
  m_syncing = false;
}

void CncView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  // Only moves that the view did not start itself are written back, as a one-based row.
  if (!m_syncing && current.isValid()) m_editor->SetCurrentRow(current.row() + 1);
}

void CncView::keyPressEvent(QKeyEvent* event) {
  // Other modifiers such as Meta are masked off, so Ctrl+Meta+Z still counts as Ctrl+Z.
  const Qt::KeyboardModifiers mods =
      event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  const int key = event->key();
  CncProgramEditor& e = *m_editor;
  const int row = e.CurrentRow();
  // Every key handled here has changed the editor, so it refreshes and accepts, and the base view
  // never sees the key.
  const auto done = [this, event] {
    Refresh();
    event->accept();
  };

  // Other Ctrl keys fall through to the base view at the end.
  if (mods == Qt::ControlModifier) {
    switch (key) {
      case Qt::Key_Z: e.Undo(); return done();
      case Qt::Key_Y: e.Redo(); return done();
      case Qt::Key_X: e.Cut(); return done();
      case Qt::Key_C: e.Copy(); return done();
      case Qt::Key_V: e.Paste(); return done();
      case Qt::Key_I: e.Insert(); return done();
      case Qt::Key_D: e.Delete(); return done();
      default: break;
    }
  }
  // The marks follow the row the cursor was on before the move. Shift+Down on row 4 marks rows 4
  // and 5, and the base view then moves the cursor to row 5.
  if (mods == Qt::ShiftModifier) {
    switch (key) {
      case Qt::Key_Left:
      case Qt::Key_Right: e.SetSelected(row, true); break;
      case Qt::Key_Up: e.SetSelected(row, !e.IsSelected(row)); break;
      case Qt::Key_Down:
        e.SetSelected(row, true);
        e.SetSelected(row + 1, true);
        break;
      default: break;
    }
    viewport()->update();
    QTableView::keyPressEvent(event);
    return;
  }
  // Any key without a modifier clears the row selection first.
  if (mods == Qt::NoModifier && e.HasSelection()) {
    e.ClearSelection();
    viewport()->update();
  }
  // While a cell editor is open, Return, Home and End go to the editor widget through the base
  // view.
  if (mods == Qt::NoModifier && state() != EditingState) {
    switch (key) {
      case Qt::Key_Return:
      case Qt::Key_Enter: e.InsertAfterCurrent(); return done();
      // End goes to the last row and Home to the first, then Refresh moves the cursor there.
      case Qt::Key_End: e.SetCurrentRow(e.RowCount()); return done();
      case Qt::Key_Home: e.SetCurrentRow(1); return done();
      default: break;
    }
  }
  QTableView::keyPressEvent(event);
}

// --- Menus ------------------------------------------------------------------------------

QList<QMenu*> BuildCncMenus(CncProgramEditor& editor, const std::function<void()>& changed, QWidget* parent,
                            const CncRunMenuHooks* runHooks) {
  auto* edit = new QMenu(QStringLiteral("&Edit"), parent);
  QAction* lock = edit->addAction(QStringLiteral("&Edit Lock"));
  lock->setCheckable(true);
  QAction* insert = edit->addAction(QStringLiteral("&Insert"), QKeySequence(Qt::CTRL | Qt::Key_I));
  QAction* remove = edit->addAction(QStringLiteral("&Delete"), QKeySequence(Qt::CTRL | Qt::Key_D));
  QAction* clear = edit->addAction(QStringLiteral("&Clear"));
  edit->addSeparator();
  QAction* cut = edit->addAction(QStringLiteral("Cut"), QKeySequence(Qt::CTRL | Qt::Key_X));
  QAction* copy = edit->addAction(QStringLiteral("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C));
  QAction* paste = edit->addAction(QStringLiteral("Paste"), QKeySequence(Qt::CTRL | Qt::Key_V));
  edit->addSeparator();
  QAction* undo = edit->addAction(QStringLiteral("&Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z));
  QAction* redo = edit->addAction(QStringLiteral("&Redo"), QKeySequence(Qt::CTRL | Qt::Key_Y));
  // The shortcuts also work while the menu is closed: the enabled states are
  // set when it opens and every item checks for itself.
  QObject::connect(edit, &QMenu::aboutToShow, edit, [&editor, lock, cut, copy, paste, undo, redo] {
    lock->setChecked(editor.EditLock);
    cut->setEnabled(editor.HasSelection());
    copy->setEnabled(editor.HasSelection());
    paste->setEnabled(editor.ClipboardHasBlocks());
    undo->setEnabled(editor.CanUndo());
    redo->setEnabled(editor.CanRedo());
  });
  QObject::connect(edit, &QMenu::aboutToHide, edit, [cut, copy, paste, undo, redo] {
    for (QAction* a : {cut, copy, paste, undo, redo}) a->setEnabled(true);
  });
  QObject::connect(lock, &QAction::triggered, edit, [&editor, changed](bool on) {
    editor.EditLock = on;
    changed();
  });
  // Wraps an editor operation so changed runs after it; the editor is captured by reference and
  // must outlive the menu.
  const auto run = [&editor, changed](void (CncProgramEditor::*op)()) {
    return [&editor, changed, op] {
      (editor.*op)();
      changed();
    };
  };
  QObject::connect(insert, &QAction::triggered, edit, run(&CncProgramEditor::Insert));
  QObject::connect(remove, &QAction::triggered, edit, run(&CncProgramEditor::Delete));
  QObject::connect(clear, &QAction::triggered, edit, run(&CncProgramEditor::ClearProgram));
  QObject::connect(cut, &QAction::triggered, edit, run(&CncProgramEditor::Cut));
  QObject::connect(copy, &QAction::triggered, edit, run(&CncProgramEditor::Copy));
  QObject::connect(paste, &QAction::triggered, edit, run(&CncProgramEditor::Paste));
  QObject::connect(undo, &QAction::triggered, edit, run(&CncProgramEditor::Undo));
  QObject::connect(redo, &QAction::triggered, edit, run(&CncProgramEditor::Redo));
  QList<QMenu*> menus{edit};
  // The menus come in the order Edit, Run (only with hooks), Wizards.
  if (runHooks) menus << BuildCncRunMenu(editor, *runHooks, parent);
  menus << BuildCncWizardsMenu(editor, changed, parent);
  return menus;
}

QWidget* CreateCncView(CncProgramEditor& editor, core::Workcell* cell, QWidget* parent) {
  return new CncView(editor, cell, parent);
}

}  // namespace teska::ui
