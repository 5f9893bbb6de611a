// A whole TESKA assembled headless by the session against the simulated cell,
// for the tests that drive it: modules from a settings line, devices installed
// at addresses, a Main built from statement lines, ticks on a fake clock.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Clock.h"
#include "core/EventPump.h"
#include "core/RandomSource.h"
#include "core/Workcell.h"
#include "hardware/IoLayer.h"
#include "hardware/SimulatedUsbModules.h"
#include "language/Interpreter.h"
#include "language/SubroutineEditor.h"
#include "session/HeadlessServices.h"
#include "session/Session.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"

namespace teska::testing {

using language::StatementLine;

class RecordingPrinter : public core::Printer {
 public:
  void Print(int, std::string_view text) override { m_line += text; }
  void EndLine() override { Lines.push_back(std::exchange(m_line, {})); }
  void SetBold(bool) override {}
  bool Bold() const override { return false; }
  void SetUnderline(bool) override {}
  void NewPage() override {}
  void EndJob() override { ++Jobs; }
  std::vector<std::string> Lines;
  int Jobs = 0;

 private:
  std::string m_line;
};

inline StatementLine Line(language::Stmt statement, std::vector<std::string> fields, std::string text) {
  StatementLine line;
  line.Statement = language::StatementIndex(statement);
  for (std::size_t i = 0; i < fields.size(); ++i) line.Field(static_cast<int>(i) + 1) = fields[i];
  line.Text = std::move(text);
  return line;
}

inline StatementLine Wait(int seconds) {
  return Line(language::Stmt::Wait, {std::to_string(seconds)}, "WAit " + std::to_string(seconds));
}

// The run's fake time, whose monotonic milliseconds also step on each reading
// so that the modules' one-second speed test at start-up ends soon.
class RunClock : public core::FakeClock {
 public:
  using core::FakeClock::FakeClock;
  std::int64_t MonotonicMs() const override { return m_ms += 10; }

 private:
  mutable std::int64_t m_ms = 0;
};

class SessionTest : public ::testing::Test {
 protected:
  // A session with the simulated modules of the settings ("1:Corvin,…").
  void Start(const std::string& modules, hardware::UsbBackend backend = hardware::UsbBackend::Simulated) {
    core::IniFile ini(m_folder.Path() / "teska.ini");
    ini.WriteText("System", "SimulatedModules", modules);
    m_session = std::make_unique<session::Session>(
        session::SessionServices{m_prompts, m_clock, m_printer, m_keys, m_events, m_views},
        session::SessionOptions{m_folder.Path(), backend, {}, &m_random, m_serial, {}});
    for (std::size_t i = 0; i < static_cast<std::size_t>(std::count(modules.begin(), modules.end(), ':'));
         ++i) {
      m_prompts.ExpectStartingWith("QUSB-" + std::to_string(i) + "  is connected.");
    }
    m_session->StartHardware();
    ASSERT_TRUE(m_prompts.Done());
    Cell().EnsureMainSubroutine();
  }
  core::Workcell& Cell() { return m_session->Cell(); }
  language::Interpreter& Run() { return m_session->Run(); }
  hardware::SimulatedUsbModules& Modules() { return *m_session->Hardware().Simulated(); }
  int Install(std::int16_t kind, std::int16_t address) {
    Cell().PendingAddress = address;
    int entry = -1;
    EXPECT_TRUE(Cell().InstallDevice(kind, entry));
    return entry;
  }
  void SetMain(std::vector<StatementLine> lines) {
    lines.emplace_back();
    dynamic_cast<language::SubroutineEditor&>(*Cell().SubroutineWindows[0]).SetLines(std::move(lines));
  }
  void StartOnline() {
    m_prompts.Expect("OK to execute online", core::Answer::Yes);
    ASSERT_TRUE(Run().StartRun(false));
    ASSERT_TRUE(Run().RunOnline());
  }
  void TickUntilEnded(int maxTicks = 100) {
    for (int i = 0; i < maxTicks && Run().Running(); ++i) {
      Run().Tick();
      m_clock.Advance(0.1);
    }
  }
  // Ticks for about this many seconds of the run's clock.
  void TickFor(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 10 + 0.5) && Run().Running(); ++i) {
      Run().Tick();
      m_clock.Advance(0.1);
    }
  }
  // Adds a sub-device wired slot by slot: {slot, {device index, line}}.
  int Wire(std::int16_t kind, std::map<int, std::pair<int, int>> slots) {
    core::SubDevice d{kind, {}, {}};
    for (const auto& [slot, to] : slots) {
      d.ConnDevice[static_cast<std::size_t>(slot)] = static_cast<std::int16_t>(to.first + 1);
      d.ConnLine[static_cast<std::size_t>(slot)] = static_cast<std::int16_t>(to.second);
    }
    Cell().SubDevices.push_back(d);
    return static_cast<int>(Cell().SubDevices.size()) - 1;
  }
  // The arm's controller has answered its window in the keyboard teach mode:
  // its lines pulse by its kind.
  void StoreController(int device, std::int16_t controller) {
    hardware::RobotStatus s{};
    s[hardware::status::kControllerKind] = controller;
    s[hardware::status::kMode] = 1;
    m_session->Io().StoreRobotStatus(static_cast<std::int16_t>(device), s);
  }

  teska::testing::TempFolder m_folder;
  // The serial ports of the session; null: none.
  core::SerialPorts* m_serial = nullptr;
  teska::testing::ScriptedPrompts m_prompts;
  RunClock m_clock{8 * 3600.0};
  core::FixedRandomSource m_random{{0.5}};
  RecordingPrinter m_printer;
  session::NoKeystrokes m_keys;
  core::NoOtherEvents m_events;
  session::NoViews m_views;
  std::unique_ptr<session::Session> m_session;
};

}  // namespace teska::testing
