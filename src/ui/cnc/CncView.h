// The CNC program window: the grid of G-code blocks over the headless
// CncProgramEditor, in the mill or the lathe column layout, with the grid's
// keys (Enter, Home, End, the Shift selection keys, undo and redo) and the
// window's Edit menu.
#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QTableView>
#include <functional>

#include "cnc/CncProgramEditor.h"

class QLabel;
class QMenu;

namespace teska::core {
class Workcell;
}

namespace teska::ui {

class CncGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit CncGridModel(cnc::CncProgramEditor& editor, QObject* parent = nullptr);
  void Refresh();

  // QAbstractTableModel
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

 signals:
  void Edited();

 private:
  cnc::CncProgramEditor* m_editor;
};

class CncView : public QTableView {
  Q_OBJECT

 public:
  CncView(cnc::CncProgramEditor& editor, core::Workcell* cell, QWidget* parent = nullptr);
  ~CncView() override;

  cnc::CncProgramEditor& Editor() const { return *m_editor; }
  // Redraws the grid from the model and puts the cursor on its current row.
  void Refresh();
  // Font and colours from the display settings ("Resize").
  void ApplySettings();
  // The machine's status line under the grid (its position while online);
  // an empty text hides the line.
  void SetMachineStatus(const QString& text);
  QString MachineStatus() const;

 signals:
  // The program changed (the caption shows the modified flag).
  void ProgramChanged();

 protected:
  // QWidget
  void keyPressEvent(QKeyEvent* event) override;
  // QAbstractItemView
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void updateGeometries() override;

 private:
  void SyncCurrentCell();
  void PlaceMachineStatus();

  cnc::CncProgramEditor* m_editor;
  core::Workcell* m_cell;
  CncGridModel* m_model;
  QLabel* m_machineStatus = nullptr;
  bool m_syncing = false;
};

struct CncRunMenuHooks;

// The window's Edit menu; changed is called after an item changed the program.
// With run hooks the Run menu follows it.
QList<QMenu*> BuildCncMenus(cnc::CncProgramEditor& editor, const std::function<void()>& changed,
                            QWidget* parent, const CncRunMenuHooks* runHooks = nullptr);

// The view the main window puts into a CNC window's MDI child.
QWidget* CreateCncView(cnc::CncProgramEditor& editor, core::Workcell* cell, QWidget* parent = nullptr);

}  // namespace teska::ui
