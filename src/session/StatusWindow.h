// The workcell status window's model, without its grid. It shows the run's
// status list and rewrites the live rows from the devices each time it is
// refreshed, in the order of RunTables::RefreshLiveRows; it answers "Resize"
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
