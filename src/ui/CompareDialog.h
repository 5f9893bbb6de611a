// File › "Compare &with...": what differs between the open project and
// another project file, listed by section (devices, wiring, each subroutine,
// each robot's positions, each CNC program's blocks). A CNC program that
// differs has the other file's tool path drawn over its graphical execution.
#pragma once

#include <QDialog>
#include <vector>

#include "session/ProjectDiff.h"

class QTreeWidget;

namespace teska::core {
class Workcell;
}

namespace teska::ui {

class MainWindow;

class CompareDialog : public QDialog {
  Q_OBJECT

 public:
  CompareDialog(const std::vector<session::Difference>& differences, const QString& otherFile,
                QWidget* parent = nullptr);
  QTreeWidget* List() const { return m_list; }

 private:
  QTreeWidget* m_list;
};

// For the first mill and the first lathe whose program differs from the
// machine of that name and kind in other: the machine's graphical execution
// opens with the other program's tool path (and, on the lathe, its finished
// part) drawn over it, dashed in a colour of its own.
void ShowComparedToolPaths(MainWindow& main, const core::Workcell& other,
                           const std::vector<session::Difference>& differences);

}  // namespace teska::ui
