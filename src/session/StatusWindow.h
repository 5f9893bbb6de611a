// STATUSFRM without its grid: the workcell status window's model. It shows the
// run's status list and rewrites the live rows (sensors, index tables, gauges,
// dispensers) from the devices each time it is refreshed; it answers "Resize"
// and "Print" (which prints nothing).
#pragma once

#include <functional>
#include <string_view>

#include "core/WindowModel.h"

namespace teska::core {
class Workcell;
}
namespace teska::language {
class ExecutionDevices;
struct RunTables;
}  // namespace teska::language

namespace teska::session {

// Rewrites the live rows in the window's order: digital sensors ("ON", "OFF"
// or "Not Connected"), analog sensors (the value or "Not Connected"), index
// tables, width gauges, height gauges, dispensers. A row changes only when its
// text does.
void RefreshLiveStatusRows(const core::Workcell& cell, language::RunTables& tables,
                           language::ExecutionDevices& devices);

class StatusWindow : public core::WindowModel {
 public:
  StatusWindow(language::RunTables& tables, language::ExecutionDevices& devices);

  // The live rows from the devices now.
  void Refresh();
  // Told "Resize": the view applies the display font and colours again.
  std::function<void()> Resized;

  // core::WindowModel
  void RunCommand(std::string_view word) override;

 private:
  language::RunTables& m_tables;
  language::ExecutionDevices& m_devices;
};

}  // namespace teska::session
