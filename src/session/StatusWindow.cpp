/*
 * Model of the status window: Refresh rewrites the run tables' live rows from the devices, and
 * RunCommand passes only "Resize" on to the view.
 */
#include "session/StatusWindow.h"

#include "core/Workcell.h"
#include "language/ExecutionServices.h"
#include "language/RunTables.h"

namespace teska::session {

StatusWindow::StatusWindow(language::RunTables& tables, language::ExecutionDevices& devices)
    : core::WindowModel(core::WindowKind::Status), m_tables(tables), m_devices(devices) {
  Caption = "Workcell Status";
}

void StatusWindow::Refresh() {
  // Without a cell the rows are left as they are.
  if (Cell() == nullptr) return;
  m_tables.RefreshLiveRows(*Cell(), m_devices);
}

void StatusWindow::RunCommand(std::string_view word) {
  // "Print" is accepted and prints nothing.
  if (core::SameWord(word, "Resize") && Resized) Resized();
}

}  // namespace teska::session
