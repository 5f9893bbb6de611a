// The Cell Definition window's grid: the two-column listing of devices and
// sub-devices drawn from the headless CellDefinitionEditor, whose current row
// it follows and whose sub-device panels it opens on a double-click or Enter.
#pragma once

#include <QAbstractTableModel>
#include <QTableView>

namespace teska::cell {
class CellDefinitionEditor;
}
namespace teska::core {
class Workcell;
}

namespace teska::ui {

class CellDefinitionGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit CellDefinitionGridModel(cell::CellDefinitionEditor& editor, QObject* parent = nullptr);
  void Refresh();

  // QAbstractTableModel
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  cell::CellDefinitionEditor* m_editor;
};

class CellDefinitionView : public QTableView {
  Q_OBJECT

 public:
  CellDefinitionView(cell::CellDefinitionEditor& editor, core::Workcell& cell, QWidget* parent = nullptr);

  cell::CellDefinitionEditor& Editor() const { return *m_editor; }
  // Shows the editor's rows and current row again; called after every change
  // of the cell (the editor keeps no Qt signal of its own).
  void Refresh();
  // Display font and program colours ("Resize").
  void ApplySettings();
  // Opens the panel of the sub-device at or above the current row; nothing on
  // a device row. The grid is refreshed afterwards.
  void EditCurrent();

 signals:
  // The selected entry moved: the Cell menu's "&Delete"/"&Edit" captions follow it.
  void SelectionChanged();
  // Devices or sub-devices changed from this grid (a panel was edited).
  void CellChanged();

 protected:
  // QWidget
  void keyPressEvent(QKeyEvent* event) override;
  // QAbstractItemView
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  void SyncCurrentRow();

  cell::CellDefinitionEditor* m_editor;
  core::Workcell* m_cell;
  CellDefinitionGridModel* m_model;
  bool m_syncing = false;
};

// The view the main window puts into the cell definition window's MDI child.
QWidget* CreateCellDefinitionView(cell::CellDefinitionEditor& editor, core::Workcell& cell, QWidget* parent);

}  // namespace teska::ui
