// The Workcell Status window's grid: "DEVICE" and "STATUS" over the run's
// status list, in the display font and the program colours; it redraws when
// the list's revision moves on.
#pragma once

#include <QAbstractTableModel>
#include <QTableView>
#include <cstdint>

namespace teska::core {
class Workcell;
}
namespace teska::language {
class StatusList;
}

namespace teska::ui {

class StatusGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit StatusGridModel(const language::StatusList& list, QObject* parent = nullptr);
  // Takes the list's rows: a new row count resets the grid, changed texts
  // repaint it.
  void Refresh();

  // QAbstractTableModel
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  const language::StatusList* m_list;
  int m_rows = 0;
  std::uint64_t m_revision = 0;
};

class StatusWindowView : public QTableView {
  Q_OBJECT

 public:
  StatusWindowView(const language::StatusList& list, const core::Workcell& cell, QWidget* parent = nullptr);
  // The status list's rows as they are now.
  void Refresh();
  // Display font and program colours ("Resize").
  void ApplySettings();
  StatusGridModel* Grid() const { return m_model; }

 private:
  const core::Workcell* m_cell;
  StatusGridModel* m_model;
};

}  // namespace teska::ui
