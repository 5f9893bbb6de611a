// The subroutine window's grid: a two-column table (label 20 %, statement
// 80 %) over the headless SubroutineEditor. It forwards the keys of the
// statement column to the editor and shows the statement entry dialog over the
// current row when the editor asks for it.
#pragma once

#include <QAbstractTableModel>
#include <QPixmap>
#include <QTableView>

#include "language/SubroutineEditor.h"

namespace teska::core {
class Workcell;
}
namespace teska::language {
class Debugger;
}

namespace teska::ui {

class SubroutineGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // With a debugger, the label column marks the breakpoints and each executed
  // line ends with the last value it read or wrote.
  explicit SubroutineGridModel(language::SubroutineEditor& editor, const language::Debugger* debug = nullptr,
                               QObject* parent = nullptr);
  void Refresh();

  // QAbstractTableModel
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  static QPixmap BreakpointMark();

 private:
  language::SubroutineEditor* m_editor;
  const language::Debugger* m_debug;
};

class SubroutineView : public QTableView {
  Q_OBJECT

 public:
  SubroutineView(language::SubroutineEditor& editor, core::Workcell& cell, QWidget* parent = nullptr,
                 const language::Debugger* debug = nullptr);
  ~SubroutineView() override;

  language::SubroutineEditor& Editor() const { return *m_editor; }
  // Font and colours from the display settings, columns 20 % and 80 %
  // ("Resize").
  void ApplySettings();
  // Shows the dialog over the current row; true when the statement was accepted.
  bool RunEntryDialog(language::StatementEntry& entry, core::Prompts& prompts);

 signals:
  // The entry dialog has been created and laid out, just before it opens.
  void EntryDialogOpening(QDialog* dialog);

 protected:
  // QWidget
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  // QAbstractItemView
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  void EditorChanged();
  void SyncCurrentCell();
  void LayOutColumns();

  language::SubroutineEditor* m_editor;
  core::Workcell* m_cell;
  SubroutineGridModel* m_model;
  language::EditorServices m_services;
  const language::EditorServices* m_previousServices;
  bool m_syncing = false;
};

// The view the main window puts into a subroutine window's MDI child.
QWidget* CreateSubroutineView(language::SubroutineEditor& editor, core::Workcell& cell, QWidget* parent,
                              const language::Debugger* debug = nullptr);

}  // namespace teska::ui
