/*
 * Lists the differences between the open project and another project file, and draws the other
 * file's CNC tool paths over this project's graphical executions. The constructor puts each
 * difference under a section row. A new section row starts only when the section text changes, so
 * the list should arrive already grouped by section. ShowComparedToolPaths walks this project's
 * machines and asks ComparedProgram for the matching program in the other workcell. It then runs a
 * simulation of that program and passes the resulting segments to the mill or lathe view that it
 * opens on the main window.
 */
#include "ui/CompareDialog.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "cnc/CncProgramEditor.h"
#include "cnc/LatheScrub.h"
#include "cnc/LatheSimulation.h"
#include "cnc/MillSimulation.h"
#include "core/DeviceKinds.h"
#include "core/Workcell.h"
#include "platform/QtText.h"
#include "ui/MainWindow.h"
#include "ui/cnc/LatheSimulationView.h"
#include "ui/cnc/MillSimulationView.h"

namespace teska::ui {

using platform::Q;

CompareDialog::CompareDialog(const std::vector<session::Difference>& differences, const QString& otherFile,
                             QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("Compare"));
  // Only the file name, without its folder, appears in the title and as the fourth column's
  // header.
  const QString other = QFileInfo(otherFile).fileName();
  setWindowTitle(QStringLiteral("Compare with ") + other);
  m_list = new QTreeWidget(this);
  m_list->setHeaderLabels(
      {QStringLiteral("Change"), QStringLiteral("Where"), QStringLiteral("This project"), other});
  m_list->setRootIsDecorated(true);
  m_list->setAlternatingRowColors(true);
  QTreeWidgetItem* section = nullptr;
  for (const session::Difference& d : differences) {
    // A section row is compared only with the previous difference's section. Example: sections A,
    // A, B, A give three top-level rows, the second A being a new row.
    if (section == nullptr || section->text(0) != Q(d.Section)) {
      section = new QTreeWidgetItem(m_list, {Q(d.Section)});
      section->setFirstColumnSpanned(true);
      section->setExpanded(true);
    }
    auto* item = new QTreeWidgetItem(section, {Q(d.Kind), Q(d.Where), Q(d.A), Q(d.B)});
    // The kind is compared as exact text. "added" tints the row green and "removed" tints it red.
    // Any other kind, changed or otherwise, tints it yellow.
    const QColor tint = d.Kind == "added"     ? QColor(220, 245, 220)
                        : d.Kind == "removed" ? QColor(250, 220, 220)
                                              : QColor(250, 245, 210);
    // All four columns get the tint, so the whole row reads as one colour.
    for (int c = 0; c < 4; ++c) item->setBackground(c, tint);
  }
  m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list);
  layout->addWidget(buttons);
  resize(760, 420);
}

namespace {

// The program of other's machine of that kind and name, when this project's
// machine of that name has differences.
const cnc::CncProgramEditor* ComparedProgram(const core::DeviceRecord& machine, const core::Workcell& other,
                                             const std::vector<session::Difference>& differences) {
  // Only a section named exactly "cnc " followed by the machine's name counts as a difference in
  // this machine's program.
  const bool differs = std::any_of(differences.begin(), differences.end(), [&](const session::Difference& d) {
    return d.Section == "cnc " + machine.Name;
  });
  if (!differs) return nullptr;
  // Both the machine list and the window list bound the slot, so a machine without a window is
  // never read.
  for (std::size_t slot = 0; slot < other.CncMachines.size() && slot < other.CncWindows.size(); ++slot) {
    const core::DeviceRecord& r = other.CncMachines[slot];
    // A match needs Free equal to 0 and the same kind and the same name. The first such slot wins.
    // The result is null if that window is not a CncProgramEditor.
    if (r.Free == 0 && r.Kind == machine.Kind && r.Name == machine.Name)
      return dynamic_cast<const cnc::CncProgramEditor*>(other.CncWindows[slot].get());
  }
  return nullptr;
}

}  // namespace

void ShowComparedToolPaths(MainWindow& main, const core::Workcell& other,
                           const std::vector<session::Difference>& differences) {
  core::Workcell& cell = main.Cell();
  bool millShown = false;
  bool latheShown = false;
  for (std::size_t slot = 0; slot < cell.CncMachines.size() && slot < cell.CncWindows.size(); ++slot) {
    const core::DeviceRecord& machine = cell.CncMachines[slot];
    // Slots whose Free is non-zero are skipped, the same test ComparedProgram applies to the other
    // workcell.
    if (machine.Free != 0) continue;
    const bool mill = machine.Kind == core::kind::kQuarnMill;
    const bool lathe = machine.Kind == core::kind::kQuarnLathe;
    // Skips any kind other than mill and lathe, and a mill or lathe once one of its kind has been
    // shown. Example: with two differing mills, only the first one's comparison is drawn.
    if ((!mill || millShown) && (!lathe || latheShown)) continue;
    const cnc::CncProgramEditor* program = ComparedProgram(machine, other, differences);
    if (program == nullptr) continue;
    // The slot becomes the current CNC before the simulation window is opened for it.
    cell.CurrentCnc = static_cast<std::int16_t>(slot);
    if (mill) {
      millShown = true;
      cnc::MillSimulationSetup setup;
      // The mill simulation takes its fonts from the folder that holds the settings file.
      setup.FontFolder = main.Session().Ini().Path().parent_path();
      // The simulation runs the other project's program; only its segments and points are passed
      // on to the view.
      cnc::MillSimulation compared(program->Program(), setup);
      compared.Run();
      main.OpenMillSimulation();
      if (MillSimulationView* view = main.MillSimulation())
        view->SetComparison(compared.Segments(), compared.Points());
    } else {
      latheShown = true;
      // The lathe simulation runs with a default set-up.
      cnc::LatheSimulation compared(program->Program(), {});
      compared.Run();
      std::vector<std::vector<cnc::LathePoint>> paths;
      paths.reserve(compared.Segments().size());
      // Produces one point path per segment, in segment order, for the view to draw.
      for (std::size_t i = 0; i < compared.Segments().size(); ++i)
        paths.push_back(cnc::LatheSegmentPath(compared, i));
      main.OpenLatheSimulation();
      // If no view exists after the open, the comparison is dropped without a message.
      if (LatheSimulationView* view = main.LatheSimulation())
        view->SetComparison(std::move(paths), compared.Profile());
    }
  }
}

}  // namespace teska::ui
