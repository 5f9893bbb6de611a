// One simulated hour of a cell program of the demonstration's kind, run online
// against the simulated cell as teska-cli runs it: a feeder dispenses parts
// onto a conveyor and halts it at the part sensor, Main gauges each part and
// moves it on with Increment pulses, the arms are polled as their windows
// would. Goal: well under one second of CPU for the hour (36,000 ticks).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "core/DeviceKinds.h"
#include "core/EventPump.h"
#include "core/Prompts.h"
#include "core/Workcell.h"
#include "hardware/SimulatedCell.h"
#include "language/Interpreter.h"
#include "language/StatementTable.h"
#include "language/SubroutineEditor.h"
#include "session/HeadlessServices.h"
#include "session/Session.h"

namespace {

using namespace teska;
using language::Stmt;

// Messages go nowhere; the question of going online is answered Yes.
class OnlinePrompts : public core::HeadlessPrompts {
 public:
  OnlinePrompts() : core::HeadlessPrompts(m_sink) {}
  core::Answer MessageBox(std::string_view text, std::string_view title, core::MsgButtons buttons,
                          core::MsgIcon icon) override {
    const core::Answer answer = core::HeadlessPrompts::MessageBox(text, title, buttons, icon);
    return buttons == core::MsgButtons::YesNo ? core::Answer::Yes : answer;
  }

 private:
  std::ofstream m_sink;  // never opened: writes are dropped
};

// Steps 10 ms at each read while the modules start up, then moves only with
// the ticks.
class RunClock : public core::Clock {
 public:
  double SecondsSinceMidnight() const override { return m_clock.SecondsSinceMidnight(); }
  std::int64_t MonotonicMs() const override {
    return m_clock.MonotonicMs() + (m_stepping ? m_steps += 10 : m_steps);
  }
  void SleepMs(int ms) override { m_clock.SleepMs(ms); }
  void Advance(double seconds) { m_clock.Advance(seconds); }
  void StartedUp() { m_stepping = false; }

 private:
  core::FakeClock m_clock{8 * 3600.0};
  bool m_stepping = true;
  mutable std::int64_t m_steps = 0;
};

language::StatementLine Line(const std::string& label, Stmt statement, std::vector<std::string> fields) {
  language::StatementLine line;
  line.Label = label;
  line.Statement = language::StatementIndex(statement);
  for (std::size_t i = 0; i < fields.size() && i < 5; ++i) line.Field(static_cast<int>(i) + 1) = fields[i];
  return line;
}

std::filesystem::path ProgramFolder() {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "teska-bench-cellrun";
  std::filesystem::create_directories(folder);
  return folder;
}

class CellRun {
 public:
  CellRun()
      : m_printer(m_sink),
        m_session({m_prompts, m_clock, m_printer, m_keys, m_events, m_views},
                  {ProgramFolder(), hardware::UsbBackend::Simulated, {}, nullptr, nullptr, {}}) {
    m_session.StartHardware();
    m_clock.StartedUp();
    Build(m_session.Cell());
  }

  hardware::SimulatedCell& Peripherals() { return *m_session.Hardware().Peripherals(); }

  // Ticks for one simulated hour; the number of parts gauged.
  int RunOneHour() {
    language::Interpreter& run = m_session.Run();
    m_session.TickRobotWindows();
    if (!run.StartRun(false)) return -1;
    for (int tick = 1; tick <= 36000 && run.Running(); ++tick) {
      run.Tick();
      m_clock.Advance(0.1);
      m_session.TickRobotWindows();
    }
    const bool ran = run.Running();
    if (ran) run.EndRun();
    return ran ? run.Tables().Counters[1].Value : -1;
  }

 private:
  static void Build(core::Workcell& cell) {
    cell.NewCell();
    cell.OperatingLevel = 2;
    cell.EnsureMainSubroutine();
    for (std::int16_t address = 0; address < 2; ++address) {
      cell.PendingAddress = address;
      int entry = -1;
      cell.InstallDevice(address == 0 ? core::kind::kCorvin : core::kind::kOsprane, entry);
    }
    // The demonstration's wiring: the conveyor and its sensor on the Osprane,
    // the dispenser and the analog width gauge on the Corvin.
    cell.SubDevices = {
        core::SubDevice{core::subkind::kConveyor, {2, 2, 2, 0, 0, 0}, {0, 1, 2, 0, 0, 0}},
        core::SubDevice{core::subkind::kDigitalSensor, {2, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
        core::SubDevice{core::subkind::kDispenser, {1, 1, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}},
        core::SubDevice{core::subkind::kAnalogWidthGauge, {1, 1, 1, 0, 0, 0}, {1, 2, 0, 0, 0, 0}},
    };
    auto& main = dynamic_cast<language::SubroutineEditor&>(*cell.SubroutineWindows[0]);
    main.SetLines({
        Line("", Stmt::ResetCounter, {"1"}),
        Line("", Stmt::StartParallelSubroutine, {"Feeder"}),
        Line("10", Stmt::WaitUntilFlag, {"1", "1"}),
        Line("", Stmt::ResetFlag, {"1"}),
        Line("", Stmt::GaugeWidth, {"1"}),
        Line("", Stmt::IfWidthGauge, {"1", "100", "115", ""}),
        Line("", Stmt::Counter, {"2", "0", "1"}),
        Line("", Stmt::EndIf, {}),
        Line("", Stmt::Counter, {"1", "0", "1"}),
        Line("", Stmt::MoveConveyor, {"1", "300"}),
        Line("", Stmt::SetFlag, {"2"}),
        Line("", Stmt::Goto, {"10"}),
        language::StatementLine{},
    });
    cell.ResizeSubroutines(2);
    cell.Subroutines[1].Name = "Feeder";
    cell.Subroutines[1].InUse = -1;
    auto& feeder = dynamic_cast<language::SubroutineEditor&>(*cell.SubroutineWindows[1]);
    feeder.Caption = "Feeder";
    feeder.SetLines({
        Line("20", Stmt::DispensePart, {"1"}),
        Line("", Stmt::WaitUntilDigitalSensor, {"1", "1"}),
        Line("", Stmt::HaltConveyor, {"1"}),
        Line("", Stmt::SetFlag, {"1"}),
        Line("", Stmt::WaitUntilFlag, {"2", "1"}),
        Line("", Stmt::ResetFlag, {"2"}),
        Line("", Stmt::Goto, {"20"}),
        language::StatementLine{},
    });
    cell.LoadWindow(feeder);
  }

  std::ofstream m_sink;
  OnlinePrompts m_prompts;
  RunClock m_clock;
  session::TextPrinter m_printer;
  session::NoKeystrokes m_keys;
  core::NoOtherEvents m_events;
  session::NoViews m_views;
  session::Session m_session;
};

void BM_OneSimulatedHourAgainstTheSimulatedCell(benchmark::State& state) {
  int parts = 0;
  std::int64_t increments = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto run = std::make_unique<CellRun>();
    state.ResumeTiming();
    parts = run->RunOneHour();
    state.PauseTiming();
    increments = run->Peripherals().Traffic(1).Pulses[2];
    run.reset();
    state.ResumeTiming();
  }
  state.counters["parts"] = parts;
  state.counters["incrementPulses"] = static_cast<double>(increments);
}
BENCHMARK(BM_OneSimulatedHourAgainstTheSimulatedCell)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
