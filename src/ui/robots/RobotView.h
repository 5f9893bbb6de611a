// The robot window: the program grid over the headless RobotProgramEditor
// (label and nine value columns headed by joint and axis), the read-only
// feedback row under it, the scroll bar with the current column's limits, and
// the keys: digits into value cells, Home and End, and the keypad "+" and "-"
// that jog the current axis only while the key is physically held.
#pragma once

#include <QAbstractTableModel>
#include <QTableView>
#include <QWidget>

#include "robots/RobotControl.h"
#include "robots/RobotProgramEditor.h"

class QLabel;
class QScrollBar;
class QTableWidget;

namespace teska::ui {

class TickGate;

class RobotGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit RobotGridModel(robots::RobotProgramEditor& editor, QObject* parent = nullptr);
  void Refresh();

  // QAbstractTableModel
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

 private:
  robots::RobotProgramEditor* m_editor;
  // The rows the view was last told of: the program may change under it.
  int m_rows = 0;
};

class RobotView : public QWidget {
  Q_OBJECT

 public:
  // gate: the ticks run through it (null: the view's own timers, for tests).
  RobotView(robots::RobotProgramEditor& editor, TickGate* gate, QWidget* parent = nullptr);
  ~RobotView() override;

  robots::RobotProgramEditor& Editor() const { return *m_editor; }
  QTableView* Grid() const { return m_grid; }
  QTableWidget* FeedbackRow() const { return m_feedback; }
  QScrollBar* ScrollBar() const { return m_scroll; }
  // Redraws grid, feedback, scroll bar and caption from the model.
  void Refresh();
  // One tick of the robot window (the gate calls it).
  void TickRobot();
  // The jog's own watch: a held key re-asserts itself, a silent one stops.
  void WatchJog();

 signals:
  void CaptionChanged();
  // A tick of the robot window read the arm's status.
  void Ticked();

 protected:
  // QObject
  bool eventFilter(QObject* watched, QEvent* event) override;
  // QWidget
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // Every column at least as wide as its heading's longer line and a
  // five-digit value at the window's font; room to spare is shared out. The
  // feedback row's columns follow the grid's.
  void FitColumns();
  void StyleGrid();
  bool GridKey(QKeyEvent* event);
  bool GridKeyRelease(QKeyEvent* event);
  void CurrentCellChanged(const QModelIndex& current);
  void ScrollMoved(int value);
  void LayOutScrollBar();
  void StopJog(robots::JogStop reason);

  robots::RobotProgramEditor* m_editor;
  RobotGridModel* m_model;
  QTableView* m_grid;
  QTableWidget* m_feedback;
  QScrollBar* m_scroll;
  QLabel* m_upper;
  QLabel* m_lower;
  TickGate* m_gate;
  int m_tickId = 0;
  int m_watchId = 0;
  bool m_syncing = false;
  // The grid's style: running while the robot or a TESKA run executes.
  bool m_runningStyle = false;
  bool m_styled = false;
  // The key that holds the jog, and whether an auto-repeat of it has come
  // (until then the view bridges the platform's first repeat delay).
  int m_jogKey = 0;
  bool m_repeatSeen = false;
};

// The view the main window puts into a robot window's MDI child.
QWidget* CreateRobotView(robots::RobotProgramEditor& editor, TickGate* gate, QWidget* parent = nullptr);

}  // namespace teska::ui
