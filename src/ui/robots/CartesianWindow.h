// The Cartesian window on the desktop: the robot program's lines in Cartesian
// terms (label, X, Y, Z, "Elev", "Rot'n", "Grip"), the pose cells editable, and
// the "&Solution" menu ("Solution &1" .. "Solution &4", Shift+F1 .. Shift+F4)
// offering the joint solutions of the pose last typed.
#pragma once

#include <QWidget>
#include <array>
#include <memory>

class QAction;
class QTableWidget;

namespace teska::robots {
class CartesianModel;
class RobotProgramEditor;
}  // namespace teska::robots

namespace teska::ui {

class CartesianWindow : public QWidget {
  Q_OBJECT

 public:
  explicit CartesianWindow(std::unique_ptr<robots::CartesianModel> model, QWidget* parent = nullptr);
  ~CartesianWindow() override;

  robots::CartesianModel& Model() const { return *m_model; }
  QTableWidget* Grid() const { return m_grid; }
  QAction* SolutionAction(int item) const { return m_items.at(static_cast<std::size_t>(item)); }
  // The lines again from the robot window.
  void Reload();

 private:
  void FillGrid();
  void RefreshItems();
  void CellEdited(int row, int column);

  std::unique_ptr<robots::CartesianModel> m_model;
  QTableWidget* m_grid = nullptr;
  std::array<QAction*, 4> m_items{};
  bool m_filling = false;
};

// The robot window's "&Cartesian" item: a Cartesian window for the robot, in
// the MDI area of the robot window's own child window (from).
void OpenCartesianWindow(robots::RobotProgramEditor& robot, QWidget* from);

}  // namespace teska::ui
