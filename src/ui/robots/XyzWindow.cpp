/*
 * Builds the XYZ window: a menu bar with a calibration action over a one-row, read-only table with
 * one column per caption in XyzWindowModel::kColumns. The model's Changed callback and the
 * calibration action both lead to Refresh, which copies the model's texts into the row and enables
 * calibration only while the robot is online. A half-second timer re-checks that online state
 * between refreshes. OpenXyzWindow finds the robot's slot in the cell's XYZ windows and either
 * loads that window or sends it "Resize".
 */
#include "ui/robots/XyzWindow.h"

#include <QAction>
#include <QHeaderView>
#include <QMenuBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/Workcell.h"
#include "platform/QtText.h"
#include "robots/RobotProgramEditor.h"
#include "robots/XyzData.h"
#include "ui/robots/CalibrationDialog.h"

namespace teska::ui {

using platform::Q;

XyzWindow::XyzWindow(robots::XyzWindowModel& model, core::Workcell& cell, core::Prompts& prompts,
                     QWidget* parent)
    : QWidget(parent), m_model(model), m_cell(cell), m_prompts(prompts) {
  setObjectName(QStringLiteral("XYZ"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* menus = new QMenuBar(this);
  m_calibration = menus->addAction(QStringLiteral("C&alibration"));
  m_calibration->setObjectName(QStringLiteral("Calibration"));
  layout->setMenuBar(menus);

  m_grid = new QTableWidget(1, static_cast<int>(robots::XyzWindowModel::kColumns.size()), this);
  QStringList headers;
  for (const auto caption : robots::XyzWindowModel::kColumns) headers << Q(caption);
  m_grid->setHorizontalHeaderLabels(headers);
  m_grid->verticalHeader()->setVisible(false);
  m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  // Each cell gets its item here because Refresh calls item(0, c) without a null check.
  for (int c = 0; c < m_grid->columnCount(); ++c) m_grid->setItem(0, c, new QTableWidgetItem);
  layout->addWidget(m_grid);

  connect(m_calibration, &QAction::triggered, this, [this] {
    CalibrateRobot(m_cell, m_model.Slot(), m_prompts, this);
    Refresh();
  });
  // The callback captures this, so the destructor clears it before the window goes.
  m_model.Changed = [this] { Refresh(); };
  // The robot's connection changes with its own window's ticks.
  auto* timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this,
          [this] { m_calibration->setEnabled(robots::RobotOnline(m_cell, m_model.Slot())); });
  timer->start(500);
  Refresh();
}

XyzWindow::~XyzWindow() { m_model.Changed = nullptr; }

void XyzWindow::Refresh() {
  const auto texts = m_model.Texts();
  for (int c = 0; c < m_grid->columnCount(); ++c) {
    // Texts must hold at least one entry per grid column; entry c fills column c.
    const QString text = Q(texts[static_cast<std::size_t>(c)]);
    if (m_grid->item(0, c)->text() != text) m_grid->item(0, c)->setText(text);
  }
  m_calibration->setEnabled(robots::RobotOnline(m_cell, m_model.Slot()));
}

void OpenXyzWindow(robots::RobotProgramEditor& robot) {
  core::Workcell* cell = robot.Cell();
  const int slot = robot.Slot();
  // Without a cell, or with a slot outside the cell's XYZ windows, nothing is opened.
  if (!cell || slot < 0 || slot >= static_cast<int>(cell->RobotXyzWindows.size())) return;
  core::WindowModel& xyz = *cell->RobotXyzWindows[static_cast<std::size_t>(slot)];
  if (xyz.Loaded()) {
    xyz.RunCommand("Resize");
    return;
  }
  cell->LoadWindow(xyz);
}

}  // namespace teska::ui
