#include "app/cli/Demo.h"

#include <filesystem>
#include <iomanip>
#include <ostream>
#include <utility>
#include <vector>

#include "app/cli/CliSupport.h"
#include "cell/CellDefinitionEditor.h"
#include "cell/ProjectFiles.h"
#include "cnc/CncProgramEditor.h"
#include "core/BinaryIo.h"
#include "core/Errors.h"
#include "core/Prompts.h"
#include "core/Settings.h"
#include "core/Workcell.h"
#include "hardware/SimulatedMachine.h"
#include "language/StatementTable.h"
#include "language/SubroutineEditor.h"
#include "session/DomainWindows.h"

namespace teska::cli {
namespace {

using namespace core;
using language::Stmt;

language::StatementLine Line(const std::string& label, language::Stmt statement,
                             std::vector<std::string> fields, std::vector<std::string> shown = {}) {
  language::StatementLine line;
  line.Label = label;
  line.Statement = language::StatementIndex(statement);
  for (std::size_t i = 0; i < fields.size() && i < 5; ++i) line.Field(static_cast<int>(i) + 1) = fields[i];
  shown.resize(5);
  line.Text = language::RenderStatement(language::Statements(), line.Statement, fields, shown);
  return line;
}

void Describe(Workcell& cell, std::ostream& out) {
  out << "Devices\n";
  for (std::size_t e = 0; e < cell.Devices.size(); ++e) {
    const DeviceEntry& d = cell.Devices[e];
    if (d.Kind == kind::kFree) continue;
    out << "  " << std::left << std::setw(18) << cell.DeviceMenuCaption(static_cast<int>(e)) << "USB Device "
        << d.Address + 1 << '\n';
  }
  if (auto* editor = dynamic_cast<cell::CellDefinitionEditor*>(cell.CellDefinitionWindow.get());
      editor && cell.OperatingLevel != 1) {
    editor->RefreshCellGrid();
    out << "\nCell definition\n";
    for (const auto& row : editor->Rows())
      out << "  " << std::left << std::setw(18) << row.Column1 << row.Column2 << '\n';
  }
  for (std::size_t i = 0; i < cell.Subroutines.size(); ++i) {
    if (cell.Subroutines[i].InUse == 0) continue;
    auto* editor = dynamic_cast<language::SubroutineEditor*>(cell.SubroutineWindows[i].get());
    if (!editor) continue;
    out << "\nSubroutine \"" << cell.Subroutines[i].Name << "\"\n";
    for (const auto& line : editor->Lines()) {
      if (language::StmtOf(line) == language::Stmt::Empty && line.Label.empty()) continue;
      std::string text = line.Text;
      text.erase(text.find_last_not_of(' ') + 1);
      out << "  " << std::left << std::setw(6) << line.Label
          << std::string(static_cast<std::size_t>(line.Indent) * 2, ' ') << text << '\n';
    }
  }
}

// The mill's demonstration part: a plate outlined at 1 mm, a round pocket of
// four quarter arcs, two drilled holes and "TESKA" engraved 60 mm wide in its middle.
// Each row is typed as a user types it: {column, text} pairs of the grid
// (2 G, 3 X, 4 Y, 5 Z, 6 I, 7 J, 12 M, 13 the comment).
void WriteDemoMillProgram(cnc::CncProgramEditor& mill) {
  const std::vector<std::vector<std::pair<int, std::string>>> rows = {
      {{13, "Demo plate: outline, pocket, holes, engraving"}},
      {{2, "0"}, {3, "20"}, {4, "20"}, {5, "0"}},
      {{12, "3"}, {13, "spindle on"}},
      {{2, "1"}, {5, "1"}},
      {{2, "1"}, {3, "180"}},
      {{2, "1"}, {4, "80"}},
      {{2, "1"}, {3, "20"}},
      {{2, "1"}, {4, "20"}},
      {{2, "0"}, {5, "0"}},
      {{2, "0"}, {3, "35"}, {4, "50"}},
      {{2, "1"}, {5, "1.5"}, {13, "round pocket"}},
      {{2, "2"}, {3, "45"}, {4, "40"}, {6, "10"}, {7, "0"}},
      {{2, "2"}, {3, "55"}, {4, "50"}, {6, "0"}, {7, "10"}},
      {{2, "2"}, {3, "45"}, {4, "60"}, {6, "10"}, {7, "0"}},
      {{2, "2"}, {3, "35"}, {4, "50"}, {6, "0"}, {7, "10"}},
      {{2, "0"}, {5, "0"}},
      {{2, "81"}, {3, "160"}, {4, "35"}, {5, "3"}, {13, "holes"}},
      {{2, "81"}, {3, "160"}, {4, "65"}},
      {{2, "0"}, {5, "0"}},
      {{2, "98"}, {3, "1"}, {4, "1"}, {5, "8"}, {13, "TESKA"}},
      {{2, "0"}, {3, "100"}, {4, "50"}},
      {{2, "99"}, {3, "60"}, {5, "0.5"}, {13, "TESKA"}},
      {{2, "0"}, {5, "0"}},
      {{12, "5"}, {13, "spindle off"}},
      {{12, "2"}},
  };
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const int row = static_cast<int>(r) + 1;
    if (row > 1) mill.InsertAfterCurrent();
    for (const auto& [column, text] : rows[r]) mill.EnterCell(row, column, text);
  }
  mill.SetCurrentRow(1);
}

}  // namespace

void BuildDemoCell(Workcell& cell) {
  cell.NewCell();
  cell.OperatingLevel = 2;
  cell.EnsureMainSubroutine();
  cell.LoadWindow(*cell.CellDefinitionWindow);
  // Two arms, the mill and the lathe, each on its own USB address.
  const std::int16_t kinds[] = {kind::kCorvin, kind::kOsprane, kind::kQuarnMill, kind::kQuarnLathe};
  for (std::int16_t i = 0; i < 4; ++i) {
    cell.PendingAddress = i;
    int entry = -1;
    cell.InstallDevice(kinds[i], entry);
  }
  // A conveyor started, stopped and stepped by the Osprane's outputs 1..3 with
  // a part sensor on its input 1; a dispenser mounted on the conveyor, started
  // by the Corvin's output 1 and telling it is busy on its input 2; an analog
  // width gauge opened and closed by the Corvin's outputs 2 and 3, its
  // potentiometer on the Corvin's analog input 1.
  cell.SubDevices = {
      SubDevice{subkind::kConveyor, {2, 2, 2, 0, 0, 0}, {0, 1, 2, 0, 0, 0}},
      SubDevice{subkind::kDigitalSensor, {2, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
      SubDevice{subkind::kDispenser, {1, 1, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}},
      SubDevice{subkind::kAnalogWidthGauge, {1, 1, 1, 0, 0, 0}, {1, 2, 0, 0, 0, 0}},
  };

  // The feeder dispenses a part and halts the conveyor when the part reaches
  // the sensor (flag 1); Main gauges it, counts it (counter 2 when it is in
  // tolerance) and moves it on (flag 2), three times.
  auto& main = dynamic_cast<language::SubroutineEditor&>(*cell.SubroutineWindows[0]);
  main.SetLines({
      Line("10", Stmt::Remark, {"Demonstration cell: three parts dispensed and gauged"}),
      Line("", Stmt::ResetCounter, {"1"}),
      Line("", Stmt::ResetCounter, {"2"}),
      Line("", Stmt::StartParallelSubroutine, {"Feeder"}),
      Line("", Stmt::For, {"A", "1", "3"}),
      Line("", Stmt::WaitUntilFlag, {"1", "1"}, {"", "SET"}),
      Line("", Stmt::ResetFlag, {"1"}),
      Line("", Stmt::GaugeWidth, {"1"}),
      Line("", Stmt::IfWidthGauge, {"1", "100", "115", ""}),
      Line("", Stmt::Counter, {"2", "0", "1"}, {"", "PLUS", ""}),
      Line("", Stmt::EndIf, {}),
      Line("", Stmt::Counter, {"1", "0", "1"}, {"", "PLUS", ""}),
      Line("", Stmt::MoveConveyor, {"1", "300"}),
      Line("", Stmt::SetFlag, {"2"}),
      Line("", Stmt::Next, {"A"}),
      Line("", Stmt::EndParallelSubroutine, {"Feeder"}),
      Line("", Stmt::IfCounter, {"1", "0", "3", ""}, {"", "EQUALS", "", ""}),
      Line("", Stmt::DisplayMessage, {"Three parts done"}),
      Line("", Stmt::EndIf, {}),
      language::StatementLine{},
  });
  cell.ResizeSubroutines(2);
  cell.Subroutines[1].Name = "Feeder";
  cell.Subroutines[1].InUse = -1;
  auto& feeder = dynamic_cast<language::SubroutineEditor&>(*cell.SubroutineWindows[1]);
  feeder.Caption = "Feeder";
  feeder.SetLines({
      Line("20", Stmt::DispensePart, {"1"}),
      Line("", Stmt::WaitUntilDigitalSensor, {"1", "1"}, {"", "ON"}),
      Line("", Stmt::HaltConveyor, {"1"}),
      Line("", Stmt::SetFlag, {"1"}),
      Line("", Stmt::WaitUntilFlag, {"2", "1"}, {"", "SET"}),
      Line("", Stmt::ResetFlag, {"2"}),
      Line("", Stmt::Goto, {"20"}),
      language::StatementLine{},
  });
  cell.LoadWindow(feeder);
  WriteDemoMillProgram(dynamic_cast<cnc::CncProgramEditor&>(*cell.DeviceWindow(2)));

  // Colours, font and window places as a user would leave them: the listing on
  // the left, the four machines tiled on the right, no extra windows.
  cell.Colours = DefaultColours();
  cell.Font = FontSettings{"DejaVu Sans", 0, 0, 10.0F};
  for (int i = 0; i <= 4; ++i) cell.Options[static_cast<std::size_t>(i)] = 0;
  cell.CellDefinitionWindow->SavedPlacement = {1, 1, 44, 40};
  cell.SubroutineWindows[0]->SavedPlacement = {1, 42, 44, 57};
  cell.SubroutineWindows[1]->SavedPlacement = {46, 68, 53, 31};
  const std::array<std::array<std::int16_t, 4>, 4> machines = {
      {{46, 1, 26, 32}, {73, 1, 26, 32}, {46, 34, 26, 32}, {73, 34, 26, 32}}};
  for (std::size_t e = 0; e < 4; ++e) cell.DeviceWindow(static_cast<int>(e))->SavedPlacement = machines[e];
  cell.ProjectModified = false;
}

int RunDemo(std::ostream& out) {
  HeadlessPrompts prompts(out);
  hardware::SimulatedMachine machines;
  Workcell cell({.prompts = &prompts, .driver = &machines}, session::DomainWindowFactory());
  BuildDemoCell(cell);
  out << kVersionCaption << " - headless demo cell (offline)\n\n";
  Describe(cell, out);
  out << "\nCNC set-up sent to the machines\n";
  for (const auto& call : machines.Calls()) out << "  " << call.Name << " (device " << call.Device << ")\n";
  return 0;
}

int SaveDemo(const std::string& path, std::ostream& out) {
  HeadlessPrompts prompts(out);
  Workcell cell({.prompts = &prompts}, session::DomainWindowFactory());
  BuildDemoCell(cell);
  cell.ProjectFileName = path;
  try {
    WriteFileAtomically(path, cell::ProjectFiles::WriteProjectBytes(cell));
    // Beside the project, the mill's part program as a file of its own, for
    // the single-machine mode and teska-cli simulate.
    Workcell single({.prompts = &prompts}, session::DomainWindowFactory());
    single.OperatingLevel = 1;
    single.NewCell();
    single.PendingAddress = 0;
    int entry = -1;
    single.InstallDevice(kind::kQuarnMill, entry);
    WriteDemoMillProgram(dynamic_cast<cnc::CncProgramEditor&>(*single.DeviceWindow(0)));
    single.CncMachines[0].FileName = (std::filesystem::path(path).parent_path() / "Plate.ncm").string();
    cell::ProjectFiles files(single);
    if (!files.SaveDeviceFile(*single.DeviceWindow(0), false)) return kExitBadFile;
  } catch (const TeskaError& e) {
    out << e.what() << '\n';
    return kExitBadFile;
  }
  return kExitDone;
}

int DescribeFile(const std::string& path, std::ostream& out) {
  HeadlessPrompts prompts(out);
  Workcell cell({.prompts = &prompts}, session::DomainWindowFactory());
  cell::ProjectFiles files(cell);
  if (!files.ReadFile(path)) return kExitBadFile;
  out << "File " << path << " (operating level " << cell.OperatingLevel << ")\n\n";
  Describe(cell, out);
  return 0;
}

}  // namespace teska::cli
