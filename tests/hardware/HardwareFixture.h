// A cell of simulated USB modules behind an I/O layer, started up and ready for
// traffic tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "core/EventPump.h"
#include "hardware/IoLayer.h"
#include "hardware/SimulatedMachine.h"
#include "hardware/SimulatedUsbModules.h"
#include "support/ScriptedPrompts.h"

namespace teska::testing {

// A clock that moves on by a fixed step each time it is read, so the one-second
// speed test ends after a known number of passes.
class SteppingClock : public core::Clock {
 public:
  explicit SteppingClock(std::int64_t stepMs) : m_stepMs(stepMs) {}
  double SecondsSinceMidnight() const override { return static_cast<double>(m_ms) / 1000.0; }
  std::int64_t MonotonicMs() const override { return m_ms += m_stepMs; }
  void SleepMs(int ms) override { m_ms += ms; }

 private:
  std::int64_t m_stepMs;
  mutable std::int64_t m_ms = 0;
};

// The message InitialiseUsb shows for a module found; 1000 ms / 10 ms per
// clock read gives 99 passes (the first read starts the second).
inline std::string ConnectedText(const std::string& name, int number, int passes = 99) {
  return name + "  is connected. \n\nDev No = " + std::to_string(number) +
         "\n\nSpeed = " + std::to_string(passes) + " hectocycles";
}

// A program run that the stop operations can end; it counts how often.
class RecordingRun : public hardware::RunControl {
 public:
  bool ExecutionRunning() const override { return Running; }
  void EndExecution() override {
    Running = false;
    ++Ended;
  }
  bool Running = false;
  int Ended = 0;
};

// Counts the events the layer lets run.
class CountingPump : public core::EventPump {
 public:
  void PumpEvents() override { ++Pumped; }
  int Pumped = 0;
};

struct ModuleSetup {
  std::uint8_t Identity;
  hardware::ControllerKind Controller;
};

class HardwareTest : public ::testing::Test {
 protected:
  HardwareTest() : m_clock(10) {}

  // Adds the modules (named QUSB-0, …) and runs InitialiseUsb, expecting one
  // connected message per module.
  void StartUp(const std::vector<ModuleSetup>& modules) {
    for (std::size_t i = 0; i < modules.size(); ++i) {
      const std::string name = "QUSB-" + std::to_string(i);
      m_modules.AddModule(name, modules[i].Identity, modules[i].Controller);
      m_prompts.Expect(ConnectedText(name, hardware::DeviceNumberOfIdentity(modules[i].Identity)));
    }
    m_io.InitialiseUsb();
    ASSERT_TRUE(m_prompts.Done());
    m_modules.ClearLog();
  }
  // A Corvin on module 0 at device index 0, an Osprane on module 1 at index 1.
  void StartCorvinAndOsprane() {
    StartUp({{0xE0, hardware::ControllerKind::Corvin}, {0xD0, hardware::ControllerKind::Osprane}});
    m_io.BindChannel(0, 2, 0);
    m_io.BindChannel(1, 3, 1);
  }
  std::vector<std::string> TakeTraffic() {
    auto t = m_modules.Traffic();
    m_modules.ClearLog();
    return t;
  }

  SteppingClock m_clock;
  ScriptedPrompts m_prompts;
  hardware::SimulatedUsbModules m_modules;
  hardware::SimulatedMachine m_machine;
  RecordingRun m_run;
  CountingPump m_pump;
  hardware::IoLayer m_io{{&m_modules, &m_prompts, &m_clock, &m_machine, &m_machine, &m_run, &m_pump}};
};

}  // namespace teska::testing
