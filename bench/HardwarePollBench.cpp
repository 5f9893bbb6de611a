// What one status poll of an arm costs through the I/O layer and the simulated
// modules: every byte is an open, a transfer and a close of the module, so a
// Corvin poll is 74 accesses and an Osprane poll without pendant 75.
#include <benchmark/benchmark.h>

#include "hardware/IoLayer.h"
#include "hardware/SimulatedUsbModules.h"

namespace {

using namespace teska;

struct Cell {
  Cell() {
    modules.AddModule("QUSB-0", 0xE0, hardware::ControllerKind::Corvin);
    modules.AddModule("QUSB-1", 0xD0, hardware::ControllerKind::Osprane);
    io.InitialiseUsb();
    io.BindChannel(0, 2, 0);
    io.BindChannel(1, 3, 1);
  }
  hardware::SimulatedUsbModules modules;
  // No clock: start-up skips the one-second speed test.
  hardware::IoLayer io{{&modules, nullptr, nullptr, nullptr, nullptr}};
};

void BM_StatusPoll(benchmark::State& state) {
  Cell cell;
  const auto device = static_cast<std::int16_t>(state.range(0));
  hardware::RobotStatus s{};
  for (auto _ : state) {
    cell.io.StoreRobotStatus(device, s);
    cell.io.ReadRobotStatus(device, s);
    benchmark::DoNotOptimize(s);
  }
  cell.modules.ClearLog();
  cell.io.ReadRobotStatus(device, s);
  state.counters["accesses"] =
      static_cast<double>(cell.modules.CountOf(hardware::SimulatedUsbModules::Op::Open));
}
BENCHMARK(BM_StatusPoll)->Arg(0)->Arg(1)->ArgName("device");

void BM_OfflineSimulationPoll(benchmark::State& state) {
  hardware::IoLayer io({nullptr, nullptr, nullptr, nullptr, nullptr});
  io.BindChannel(0, 2, 0);
  hardware::RobotStatus s{};
  for (auto _ : state) {
    s[0] = static_cast<std::int16_t>(s[10] + 100);
    io.StoreRobotStatus(0, s);
    io.ReadRobotStatus(0, s);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_OfflineSimulationPoll);

}  // namespace

BENCHMARK_MAIN();
