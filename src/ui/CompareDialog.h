// File › "Compare &with...": what differs between the open project and
// another project file, listed by section (devices, wiring, each subroutine,
// each robot's positions, each CNC program's blocks).
#pragma once

#include <QDialog>
#include <vector>

#include "session/ProjectDiff.h"

class QTreeWidget;

namespace teska::ui {

class CompareDialog : public QDialog {
  Q_OBJECT

 public:
  CompareDialog(const std::vector<session::Difference>& differences, const QString& otherFile,
                QWidget* parent = nullptr);
  QTreeWidget* List() const { return m_list; }

 private:
  QTreeWidget* m_list;
};

}  // namespace teska::ui
