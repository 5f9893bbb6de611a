#include "app/cli/Demo.h"

#include <iomanip>
#include <ostream>

#include "core/Prompts.h"
#include "core/Workcell.h"
#include "hardware/SimulatedMachine.h"
#include "language/StatementTable.h"

namespace teska::cli {

int RunDemo(std::ostream& out) {
  using namespace core;
  HeadlessPrompts prompts(out);
  hardware::SimulatedMachine machines;
  Workcell cell({.prompts = &prompts, .driver = &machines});
  cell.EnsureMainSubroutine();

  // The demonstration cell: two arms, the mill and the lathe on their own USB addresses.
  const std::int16_t kinds[] = {kind::kCorvin, kind::kOsprane, kind::kQuarnMill, kind::kQuarnLathe};
  for (std::int16_t i = 0; i < 4; ++i) {
    cell.PendingAddress = i;
    int entry = -1;
    cell.InstallDevice(kinds[i], entry);
  }
  // A conveyor started and stopped by the Corvin's outputs 1 and 2, and a sensor on its input 1.
  cell.SubDevices.assign(2, SubDevice{});
  cell.SubDevices[0] = SubDevice{subkind::kConveyor, {1, 1, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}};
  cell.SubDevices[1] = SubDevice{subkind::kDigitalSensor, {1, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}};

  out << kVersionCaption << " - headless demo cell (offline)\n\nDevices\n";
  for (std::size_t e = 0; e < cell.Devices.size(); ++e) {
    const DeviceEntry& d = cell.Devices[e];
    out << "  " << std::left << std::setw(16) << cell.DeviceMenuCaption(static_cast<int>(e)) << "USB Device "
        << d.Address + 1 << '\n';
  }
  out << "\nSub-devices\n";
  out << "  " << cell.SubDeviceName(0) << ": Start From " << cell.ConnectionText(0, 0, " Output") << ", Stop From "
      << cell.ConnectionText(0, 1, " Output") << ", Increment " << cell.ConnectionText(0, 2, " Output") << '\n';
  out << "  " << cell.SubDeviceName(1) << ": " << cell.ConnectionText(1, 0, " Input") << '\n';

  out << "\nCNC set-up sent to the machines\n";
  for (const auto& call : machines.Calls()) out << "  " << call.Name << " (device " << call.Device << ")\n";

  const auto& table = language::Statements();
  out << "\nSubroutine \"" << cell.Subroutines[0].Name << "\", a few statements as they are shown\n";
  const std::vector<std::pair<int, std::vector<std::string>>> samples = {
      {2, {"5"}}, {15, {"1"}}, {47, {"3", "1", ""}}, {33, {"5", "0", "3"}}, {57, {}}};
  for (const auto& [index, fields] : samples) {
    std::vector<std::string> shown = {"", "", "", "", ""};
    if (index == 47) shown[1] = "SET";
    if (index == 33) shown[1] = "PLUS";
    std::string text = language::RenderStatement(table, index, fields, shown);
    text.erase(text.find_last_not_of(' ') + 1);  // the trailing blanks mean nothing
    out << "  " << table[static_cast<std::size_t>(index)].Key << "  " << text << '\n';
  }
  return 0;
}

}  // namespace teska::cli
