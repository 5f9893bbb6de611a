/*
 * Shows a CartesianModel's program lines in a table whose pose cells can be edited, with a
 * Solution menu of the model's items. Model lines count from 1 and grid rows from 0, so every
 * crossing adds or subtracts one. m_filling is set while the code writes cells itself, so the
 * cellChanged and currentCellChanged handlers ignore those writes. After each change the Solution
 * items are re-captioned and enabled from the model's Items.
 */
#include "ui/robots/CartesianWindow.h"

#include <QAction>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/Workcell.h"
#include "platform/QtText.h"
#include "robots/CartesianModel.h"
#include "robots/RobotProgramEditor.h"

namespace teska::ui {

using platform::Q;

CartesianWindow::CartesianWindow(std::unique_ptr<robots::CartesianModel> model, QWidget* parent)
    : QWidget(parent), m_model(std::move(model)) {
  setObjectName(QStringLiteral("Cartesian"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* menus = new QMenuBar(this);
  QMenu* solution = menus->addMenu(QStringLiteral("&Solution"));
  // Items 0 to 3 get Shift+F1 to Shift+F4; the loop relies on kItems being at most four, the size
  // of both this array and m_items.
  const Qt::Key keys[] = {Qt::Key_F1, Qt::Key_F2, Qt::Key_F3, Qt::Key_F4};
  for (int i = 0; i < robots::CartesianModel::kItems; ++i) {
    QAction* item = solution->addAction(Q(m_model->ItemCaption(i)), QKeySequence(Qt::SHIFT | keys[i]));
    item->setObjectName(QStringLiteral("Solution%1").arg(i + 1));
    // Added to the window with this context, a shortcut works while focus is anywhere in the
    // window, including the grid.
    item->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(item);
    connect(item, &QAction::triggered, this, [this, i] {
      // Choose says whether the grid must be refilled; the item captions are refreshed either way.
      if (m_model->Choose(i)) FillGrid();
      RefreshItems();
    });
    m_items[static_cast<std::size_t>(i)] = item;
  }
  layout->setMenuBar(menus);

  m_grid = new QTableWidget(this);
  // The headers name a label column followed by six pose columns.
  m_grid->setColumnCount(1 + robots::CartesianModel::kPoseColumns);
  m_grid->setHorizontalHeaderLabels({QStringLiteral("Label"), QStringLiteral("X"), QStringLiteral("Y"),
                                     QStringLiteral("Z"), QStringLiteral("Elev"), QStringLiteral("Rot'n"),
                                     QStringLiteral("Grip")});
  m_grid->verticalHeader()->setVisible(false);
  m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
  layout->addWidget(m_grid);
  connect(m_grid, &QTableWidget::cellChanged, this, &CartesianWindow::CellEdited);
  connect(m_grid, &QTableWidget::currentCellChanged, this, [this](int row) {
    if (!m_filling && row >= 0) {
      m_model->SetCurrentLine(row + 1);
      RefreshItems();
    }
  });
  Reload();
}

CartesianWindow::~CartesianWindow() = default;

void CartesianWindow::Reload() {
  m_model->Reload();
  FillGrid();
  RefreshItems();
}

void CartesianWindow::FillGrid() {
  // Every item is recreated; the flag covers both the setItem calls and the setCurrentCell below.
  m_filling = true;
  const int lines = m_model->LineCount();
  m_grid->setRowCount(lines);
  for (int row = 0; row < lines; ++row) {
    auto* label = new QTableWidgetItem(Q(m_model->Label(row + 1)));
    label->setFlags(label->flags() & ~Qt::ItemIsEditable);
    m_grid->setItem(row, 0, label);
    const auto texts = m_model->Texts(row + 1);
    for (int c = 0; c < robots::CartesianModel::kPoseColumns; ++c)
      m_grid->setItem(row, c + 1, new QTableWidgetItem(Q(texts[static_cast<std::size_t>(c)])));
  }
  if (lines > 0)
    m_grid->setCurrentCell(m_model->CurrentLine() - 1,
                           m_grid->currentColumn() < 0 ? 1 : m_grid->currentColumn());
  m_filling = false;
}

void CartesianWindow::RefreshItems() {
  for (int i = 0; i < robots::CartesianModel::kItems; ++i) {
    QAction* item = m_items[static_cast<std::size_t>(i)];
    item->setText(Q(m_model->ItemCaption(i)));
    item->setEnabled(m_model->Items()[static_cast<std::size_t>(i)].Assigned);
  }
  if (parentWidget()) parentWidget()->setWindowTitle(Q(m_model->DeviceName() + " - Cartesian"));
}

void CartesianWindow::CellEdited(int row, int column) {
  // Column 0 holds the read-only label and is never passed on.
  if (m_filling || column < 1) return;
  QTableWidgetItem* item = m_grid->item(row, column);
  bool number = false;
  // The grip column shows "Open" or "Shut"; a typed count is taken as it is.
  double value = item ? item->text().toDouble(&number) : 0.0;
  // The last grid column is the grip: "shut" in any case gives 1, "open" gives 0, and unparsable
  // text such as "abc" edits nothing.
  if (column == robots::CartesianModel::kPoseColumns && item) {
    if (item->text().compare(QStringLiteral("Shut"), Qt::CaseInsensitive) == 0) value = 1, number = true;
    if (item->text().compare(QStringLiteral("Open"), Qt::CaseInsensitive) == 0) value = 0, number = true;
  }
  if (number) m_model->EditValue(row + 1, column - 1, value);
  // The cell shows the line's own pose again; the solutions wait on the menu.
  m_filling = true;
  // Whatever was typed, the cell is rewritten from the model, so rejected text disappears and a
  // typed grip count shows as the model formats it.
  if (item) item->setText(Q(m_model->Texts(row + 1)[static_cast<std::size_t>(column - 1)]));
  m_filling = false;
  RefreshItems();
}

void OpenCartesianWindow(robots::RobotProgramEditor& robot, QWidget* from) {
  core::Workcell* cell = robot.Cell();
  if (!cell) return;
  QMdiArea* area = nullptr;
  // Walks up from `from` to its first QMdiSubWindow ancestor to find the MDI area.
  for (QWidget* w = from; w && !area; w = w->parentWidget()) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) area = sub->mdiArea();
  }
  auto* window = new CartesianWindow(std::make_unique<robots::CartesianModel>(*cell, robot.Slot()));
  // Without an MDI area the window stands alone and deletes itself, and its model, when closed.
  if (!area) {
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return;
  }
  QMdiSubWindow* child = area->addSubWindow(window);
  // Deleting the child window on close also deletes the CartesianWindow and, through its
  // unique_ptr, the model.
  child->setAttribute(Qt::WA_DeleteOnClose);
  child->setWindowTitle(Q(robot.DeviceName() + " - Cartesian"));
  child->show();
}

}  // namespace teska::ui
