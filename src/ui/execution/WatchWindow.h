// "Watch": the values a user follows while a program runs (flags, counters,
// loop variables, sensors, device lines, any row of the workcell status),
// refreshed every tick with each change highlighted for a second, and the
// forces: a flag, counter, sensor or output line held at a value until it is
// released or the run ends. A child of the execution window, so that it stays
// usable while that modal window is open.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QStringList>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace teska::language {
class Debugger;
}

namespace teska::ui {

class WatchWindow : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kHighlightMs = 1000;

  // names: the watched names, kept by the caller from run to run.
  WatchWindow(language::Debugger& debug, QStringList& names, QWidget* parent = nullptr);

  // Reads every value again; a value that changed is highlighted.
  void Refresh();
  // "Worker stopped before line 3", "Running".
  void SetState(const QString& text);

  void AddWatch(const QString& name);
  void RemoveWatch(int row);
  // Asks for the value and forces the row's name; false when nothing was forced.
  bool ForceRow(int row);
  void ReleaseRow(int row);

  QTableWidget* Table() const { return m_table; }
  QComboBox* NameBox() const { return m_nameBox; }
  QLabel* StateLabel() const { return m_state; }
  // Whether the row's value is highlighted as changed.
  bool Highlighted(int row) const;

 private:
  struct Row {
    QString Last;
    QElapsedTimer Changed;
    bool Seen = false;
  };
  void Rebuild();
  void FillNames();
  int SelectedRow() const;

  language::Debugger& m_debug;
  QStringList& m_names;
  std::vector<Row> m_rows;
  QLabel* m_state = nullptr;
  QComboBox* m_nameBox = nullptr;
  QTableWidget* m_table = nullptr;
  QPushButton* m_force = nullptr;
  QPushButton* m_release = nullptr;
};

}  // namespace teska::ui
