/*
 * Implements the run-time handlers for the cell's peripheral, sensor, output, robot-move and CNC
 * statements. Install registers each handler behind a wrapper that discards any message an earlier
 * operation left, so Failed sees only the current one. Statements that take time run as a small
 * state machine on step.Thread.Phase and return Wait until done. Timed phases store a deadline in
 * whole seconds since midnight in step.Thread.WaitUntil, and TimerPassed compares it across the
 * midnight wrap. Most timed statements finish at once when the run is offline. Conditionals hand
 * their result to the interpreter's IfOutcome.
 */
#include "session/PeripheralStatements.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "core/Clock.h"
#include "core/DeviceKinds.h"
#include "core/EventPump.h"
#include "core/Numbers.h"
#include "core/Paths.h"
#include "core/Prompts.h"
#include "core/Workcell.h"
#include "hardware/IoLayer.h"
#include "language/ExecutionServices.h"
#include "language/Interpreter.h"
#include "session/Peripherals.h"

namespace teska::session {
namespace {

using language::StepOutcome;
using language::Stmt;

constexpr double kSecondsPerDay = 86400.0;
// A timed phase is never set further ahead than this, so a deadline more than
// half a day behind the clock reads as passed (the clock wrapped at midnight).
constexpr double kLongestPhase = kSecondsPerDay / 2;

// The conveyor's travel speed, used to time a latched move.
constexpr double kConveyorMmPerSecond = 18.0;
// The time allowed for an index table to home before the turn is made anyway.
constexpr double kHomingSeconds = 20.0;
// An analogue gauge is read this long after closing, then left to open for kGaugeOpenSeconds.
constexpr double kGaugeCloseSeconds = 8.0;
constexpr double kGaugeOpenSeconds = 4.0;
// How long a width gauge read may stay not ready before it is started again.
constexpr double kDigitalGaugeSeconds = 10.0;
// How long to wait for a paused CNC program to resume before sending the continue command again.
constexpr double kContinueSeconds = 1.0;

constexpr std::int16_t kCommandRegister = 80;
// The jog distance is sent as two bytes, low then high, before the jog command goes to
// kCommandRegister.
constexpr std::int16_t kJogLowRegister = 110;
constexpr std::int16_t kJogHighRegister = 111;
constexpr std::int16_t kCncAbort = 4;
constexpr std::int16_t kCncContinue = 8;
// 400/3 counts per mm, so 1.5 mm is 200 counts.
constexpr double kCountsPerMm = 400.0 / 3.0;  // machine counts of 0.0075 mm
constexpr int kCncPollMs = 50;

constexpr const char* kGaugeError = "Error Reading Gauge - Check connections";

// Any value ToInt32 cannot hold as an int reads as 0.
int Number(const std::string& field) { return core::ToInt32(core::Val(field)).value_or(0); }

// A reading compared at the precision it is kept in, so a bound equal to it
// holds.
bool Within(double low, double value, double high) {
  // Compares at float precision: a reading kept as float 12.3 and a bound typed as "12.3" compare
  // equal, though as doubles they may not.
  const auto v = static_cast<float>(value);
  return static_cast<float>(low) <= v && v <= static_cast<float>(high);
}

bool IsCncKind(std::int16_t kind) {
  return kind == core::kind::kQuarnMill || kind == core::kind::kQuarnLathe;
}

GaugeKind KindOf(bool width) { return width ? GaugeKind::Width : GaugeKind::Height; }

}  // namespace

PeripheralStatements::PeripheralStatements(language::Interpreter& run, PeripheralStatementServices services)
    : m_run(run), m_services(services) {
  // Every service is checked once here, so the handlers dereference them without checks.
  if (!services.Operations || !services.Io || !services.Programs || !services.Motion || !services.Cnc ||
      !services.Events) {
    throw std::invalid_argument("The peripheral statements need every one of their services");
  }
}

void PeripheralStatements::Install() {
  // install binds a member handler; installWith binds a lambda that also passes the gauge kind,
  // output value, program state or axis.
  auto install = [this](Stmt statement, Outcome (PeripheralStatements::*handler)(Step&)) {
    m_run.SetStatementHandler(statement, [this, handler](Step& step) {
      // A message left from an earlier operation is no failure of this one.
      m_services.Operations->TakeLastMessage();
      return (this->*handler)(step);
    });
  };
  auto installWith = [this](Stmt statement, auto call) {
    m_run.SetStatementHandler(statement, [this, call](Step& step) {
      m_services.Operations->TakeLastMessage();
      return call(*this, step);
    });
  };
  install(Stmt::StartConveyor, &PeripheralStatements::StartConveyor);
  install(Stmt::HaltConveyor, &PeripheralStatements::HaltConveyor);
  install(Stmt::MoveConveyor, &PeripheralStatements::MoveConveyor);
  install(Stmt::StartIndexTable, &PeripheralStatements::StartIndexTable);
  install(Stmt::HaltIndexTable, &PeripheralStatements::HaltIndexTable);
  install(Stmt::MoveIndexTable, &PeripheralStatements::MoveIndexTable);
  install(Stmt::IncrementIndexTable, &PeripheralStatements::IncrementIndexTable);
  install(Stmt::DispensePart, &PeripheralStatements::DispensePart);
  installWith(Stmt::GaugeWidth, [](PeripheralStatements& p, Step& s) { return p.Gauge(s, true); });
  installWith(Stmt::GaugeHeight, [](PeripheralStatements& p, Step& s) { return p.Gauge(s, false); });
  installWith(Stmt::CalibrateWidthGauge,
              [](PeripheralStatements& p, Step& s) { return p.Calibrate(s, true); });
  installWith(Stmt::CalibrateHeightGauge,
              [](PeripheralStatements& p, Step& s) { return p.Calibrate(s, false); });
  installWith(Stmt::IfWidthGauge, [](PeripheralStatements& p, Step& s) { return p.IfGauge(s, true); });
  installWith(Stmt::IfHeightGauge, [](PeripheralStatements& p, Step& s) { return p.IfGauge(s, false); });
  install(Stmt::WaitUntilDigitalSensor, &PeripheralStatements::WaitUntilDigitalSensor);
  install(Stmt::IfDigitalSensor, &PeripheralStatements::IfDigitalSensor);
  install(Stmt::IfAnalogSensor, &PeripheralStatements::IfAnalogSensor);
  installWith(Stmt::SetOutput, [](PeripheralStatements& p, Step& s) { return p.SetOutput(s, 1); });
  installWith(Stmt::ResetOutput, [](PeripheralStatements& p, Step& s) { return p.SetOutput(s, 0); });
  install(Stmt::IfAxis, &PeripheralStatements::IfAxis);
  install(Stmt::Move, &PeripheralStatements::Move);
  install(Stmt::StartProgram, &PeripheralStatements::StartProgram);
  install(Stmt::ContinueProgram, &PeripheralStatements::ContinueProgram);
  installWith(Stmt::WaitUntilProgramPaused,
              [](PeripheralStatements& p, Step& s) { return p.WaitForProgram(s, true); });
  installWith(Stmt::WaitUntilProgramEnded,
              [](PeripheralStatements& p, Step& s) { return p.WaitForProgram(s, false); });
  installWith(Stmt::IfProgramPaused, [](PeripheralStatements& p, Step& s) { return p.IfProgram(s, true); });
  installWith(Stmt::IfProgramEnded, [](PeripheralStatements& p, Step& s) { return p.IfProgram(s, false); });
  installWith(Stmt::JogX, [](PeripheralStatements& p, Step& s) { return p.Jog(s, 0); });
  installWith(Stmt::JogY, [](PeripheralStatements& p, Step& s) { return p.Jog(s, 1); });
  installWith(Stmt::JogZ, [](PeripheralStatements& p, Step& s) { return p.Jog(s, 2); });
}

// --- Helpers -------------------------------------------------------------------

// The operation has shown its message; without one (a device that stopped
// answering), the gauge message says what went wrong.
PeripheralStatements::Outcome PeripheralStatements::Failed() {
  // Taking the message clears it, so it is shown for this failure only.
  std::string shown = m_services.Operations->TakeLastMessage();
  if (!shown.empty()) return StepOutcome::FailShown(std::move(shown));
  return StepOutcome::Fail(kGaugeError, "");
}

// Offline means the interpreter is not running online.
bool PeripheralStatements::Offline() const { return !m_run.RunOnline(); }

double PeripheralStatements::Now() const { return m_run.Clock().SecondsSinceMidnight(); }

// WaitUntil holds whole seconds since midnight, as the WAit statement keeps it.
void PeripheralStatements::StartTimer(Step& step, double seconds) {
  // Negative times become 0, and at most 43199 s is kept, so TimerPassed never mistakes a deadline
  // still ahead for one behind.
  seconds = std::clamp(seconds, 0.0, kLongestPhase - 1);
  // At 86390.4 s with 20 s asked, 86410.4 rounds to 86410 and wraps to 10.
  double end = std::fmod(core::RoundHalfEven(Now() + seconds), kSecondsPerDay);
  if (end < 0) end += kSecondsPerDay;
  step.Thread.WaitUntil = static_cast<std::int32_t>(end);
}

// Past the deadline, across midnight: the time left wraps to nearly a day once
// the deadline is behind.
bool PeripheralStatements::TimerPassed(const Step& step) const {
  // With the deadline at 10: at 86395 s, (10 - 86395) mod 86400 leaves 15, so it keeps waiting. At
  // 12 s the result is -2, which wraps to 86398; that is beyond half a day, so the deadline has
  // passed.
  double left = std::fmod(step.Thread.WaitUntil - Now(), kSecondsPerDay);
  if (left < 0) left += kSecondsPerDay;
  return left > kLongestPhase;
}

// --- Conveyors and index tables -----------------------------------------------------

PeripheralStatements::Outcome PeripheralStatements::StartConveyor(Step& step) {
  // On failure, Failed picks up the message the operation has just left.
  return m_services.Operations->StartConveyor(Number(step.Line.Field1)) ? StepOutcome::Next() : Failed();
}

PeripheralStatements::Outcome PeripheralStatements::HaltConveyor(Step& step) {
  return m_services.Operations->HaltConveyor(Number(step.Line.Field1), true) ? StepOutcome::Next() : Failed();
}

PeripheralStatements::Outcome PeripheralStatements::MoveConveyor(Step& step) {
  // Offline, a conveyor move completes at once.
  if (Offline()) return StepOutcome::Next();
  if (step.Thread.Phase == 0) {
    const double mm = core::Val(step.Line.Field2);
    // Phase 0 issues the move. Done finishes now; Latched waits for the travel time.
    switch (m_services.Operations->MoveConveyor(Number(step.Line.Field1), mm)) {
      case ConveyorMove::Failed: return Failed();
      case ConveyorMove::Done: return StepOutcome::Next();
      case ConveyorMove::Latched:
        // The conveyor runs the whole distance asked for, at 18 mm a second.
        StartTimer(step, core::RoundHalfEven(mm / kConveyorMmPerSecond));
        step.Thread.Phase = 1;
        return StepOutcome::Wait();
    }
  }
  // Phase 1 is entered again at each step until the deadline passes.
  return TimerPassed(step) ? StepOutcome::Next() : StepOutcome::Wait();
}

PeripheralStatements::Outcome PeripheralStatements::StartIndexTable(Step& step) {
  return m_services.Operations->StartIndexTable(Number(step.Line.Field1)) ? StepOutcome::Next() : Failed();
}

PeripheralStatements::Outcome PeripheralStatements::HaltIndexTable(Step& step) {
  return m_services.Operations->HaltIndexTable(Number(step.Line.Field1)) ? StepOutcome::Next() : Failed();
}

PeripheralStatements::Outcome PeripheralStatements::MoveIndexTable(Step& step) {
  if (Offline()) return StepOutcome::Next();
  Peripherals& p = *m_services.Operations;
  const int n = Number(step.Line.Field1);
  switch (step.Thread.Phase) {
    case 0:
      // A table with a known position (not negative) skips homing and turns at the next step.
      if (p.IndexTablePosition(n) >= 0) {
        step.Thread.Phase = 2;
        return StepOutcome::Wait();
      }
      // Otherwise the table homes first, with kHomingSeconds allowed.
      if (!p.HomeIndexTable(n)) return Failed();
      StartTimer(step, kHomingSeconds);
      step.Thread.Phase = 1;
      return StepOutcome::Wait();
    case 1:
      // Homing ends when the table reports zero or the time runs out, whichever comes first.
      if (TimerPassed(step) || p.IndexTableAtZero(n)) step.Thread.Phase = 2;
      return StepOutcome::Wait();
    case 2: {
      // An absolute turn to Field2 degrees; the operation returns the time it will take.
      const auto seconds = p.TurnIndexTable(n, core::Val(step.Line.Field2), true);
      if (!seconds) return Failed();
      StartTimer(step, *seconds);
      step.Thread.Phase = 3;
      return StepOutcome::Wait();
    }
    // Phase 3 waits out the turn time.
    default: return TimerPassed(step) ? StepOutcome::Next() : StepOutcome::Wait();
  }
}

PeripheralStatements::Outcome PeripheralStatements::IncrementIndexTable(Step& step) {
  if (Offline()) return StepOutcome::Next();
  if (step.Thread.Phase == 0) {
    const auto seconds =
        m_services.Operations->TurnIndexTable(Number(step.Line.Field1), core::Val(step.Line.Field2), false);
    if (!seconds) return Failed();
    StartTimer(step, *seconds);
    step.Thread.Phase = 1;
    return StepOutcome::Wait();
  }
  return TimerPassed(step) ? StepOutcome::Next() : StepOutcome::Wait();
}

PeripheralStatements::Outcome PeripheralStatements::DispensePart(Step& step) {
  if (Offline()) return StepOutcome::Next();
  const int n = Number(step.Line.Field1);
  if (step.Thread.Phase == 0) {
    // Phase 0 starts the dispenser; later steps wait until it is no longer busy.
    if (!m_services.Operations->Dispense(n)) return Failed();
    step.Thread.Phase = 1;
    return StepOutcome::Wait();
  }
  // There is no time limit: the statement waits as long as the dispenser reports busy.
  return m_services.Operations->DispenserBusy(n) ? StepOutcome::Wait() : StepOutcome::Next();
}

// --- Gauges ------------------------------------------------------------------------------

std::optional<PeripheralStatements::Outcome> PeripheralStatements::DigitalGaugeCount(Step& step, bool width,
                                                                                     int& count) {
  // Returns an outcome while the reading is pending, and nullopt once count holds a usable value.
  Peripherals& p = *m_services.Operations;
  const GaugeKind kind = KindOf(width);
  const int n = Number(step.Line.Field1);
  if (step.Thread.Phase == 0) {
    // Only a width read gets a deadline. It is set before the read starts, so it covers the whole
    // attempt.
    if (width) StartTimer(step, kDigitalGaugeSeconds);
    if (!p.StartDigitalGaugeRead(n, kind)) return Failed();
    step.Thread.Phase = 1;
    return StepOutcome::Wait();
  }
  // ReadDigitalGauge takes the gauge's index, not its number.
  count = p.ReadDigitalGauge(p.GaugeIndex(n, kind));
  // A bad frame starts the read again at the next step.
  if (count == kGaugeBadFrame) {
    step.Thread.Phase = 0;
    return StepOutcome::Wait();
  }
  if (count == kGaugeNotReady) {
    // A width gauge is started again after its time; a height gauge is
    // waited for.
    if (width && TimerPassed(step)) step.Thread.Phase = 0;
    return StepOutcome::Wait();
  }
  return std::nullopt;
}

PeripheralStatements::Outcome PeripheralStatements::Gauge(Step& step, bool width) {
  Peripherals& p = *m_services.Operations;
  const GaugeKind kind = KindOf(width);
  const int n = Number(step.Line.Field1);
  // Offline, the reading comes straight from the potentiometer, with no close or open.
  if (Offline()) {
    p.SetGaugeReading(n, kind, p.ReadGaugePotentiometer(n, kind));
    return StepOutcome::Next();
  }
  if (!p.IsDigitalGauge(n, kind)) {
    // An analogue gauge closes, waits 8 s, is read, opens and waits 4 s, across phases 0, 1 and 2.
    switch (step.Thread.Phase) {
      case 0:
        if (!p.CloseGauge(n, kind)) return Failed();
        StartTimer(step, kGaugeCloseSeconds);
        step.Thread.Phase = 1;
        return StepOutcome::Wait();
      case 1:
        if (!TimerPassed(step)) return StepOutcome::Wait();
        // Read before opening, while the gauge is still closed on the part.
        p.SetGaugeReading(n, kind, p.ReadGaugePotentiometer(n, kind));
        if (!p.OpenGauge(n, kind, true)) return Failed();
        StartTimer(step, kGaugeOpenSeconds);
        step.Thread.Phase = 2;
        return StepOutcome::Wait();
      default: return TimerPassed(step) ? StepOutcome::Next() : StepOutcome::Wait();
    }
  }
  int count = 0;
  // A pending outcome of the digital read is passed back unchanged.
  if (auto pending = DigitalGaugeCount(step, width, count)) return *pending;
  const double stroke = p.GaugeStroke(n, kind);
  // The count becomes a reading through the stroke that calibration stored.
  p.SetGaugeReading(n, kind, width ? WidthFromCount(stroke, count) : HeightFromCount(stroke, count));
  return StepOutcome::Next();
}

PeripheralStatements::Outcome PeripheralStatements::Calibrate(Step& step, bool width) {
  // Offline, calibration is skipped and the stored stroke is kept.
  if (Offline()) return StepOutcome::Next();
  Peripherals& p = *m_services.Operations;
  const GaugeKind kind = KindOf(width);
  const int n = Number(step.Line.Field1);
  int count = 0;
  if (auto pending = DigitalGaugeCount(step, width, count)) return *pending;
  // The new stroke is used by later digital Gauge readings of this gauge.
  p.SetGaugeStroke(n, kind, StrokeFromCount(count));
  return StepOutcome::Next();
}

// The last reading, not read again; both bounds hold.
PeripheralStatements::Outcome PeripheralStatements::IfGauge(Step& step, bool width) {
  const double reading = m_services.Operations->GaugeReading(Number(step.Line.Field1), KindOf(width));
  // Field2 is the low bound and Field3 the high; there is no offline check.
  const bool condition = Within(core::Val(step.Line.Field2), reading, core::Val(step.Line.Field3));
  return m_run.IfOutcome(step.Subroutine, step.LineNumber, condition);
}

// --- Sensors and output lines ------------------------------------------------------------

PeripheralStatements::Outcome PeripheralStatements::WaitUntilDigitalSensor(Step& step) {
  if (Offline()) return StepOutcome::Next();
  // The sensor is read again at every step; a mismatch keeps the statement waiting, with no time
  // limit.
  if (m_services.Operations->ReadDigitalSensor(Number(step.Line.Field1)) == Number(step.Line.Field2))
    return StepOutcome::Next();
  step.Thread.Phase = 1;
  return StepOutcome::Wait();
}

PeripheralStatements::Outcome PeripheralStatements::IfDigitalSensor(Step& step) {
  // Field2 is the state wanted, compared exactly.
  const bool condition =
      m_services.Operations->ReadDigitalSensor(Number(step.Line.Field1)) == Number(step.Line.Field2);
  return m_run.IfOutcome(step.Subroutine, step.LineNumber, condition);
}

// Both bounds are excluded.
PeripheralStatements::Outcome PeripheralStatements::IfAnalogSensor(Step& step) {
  const int value = m_services.Operations->ReadAnalogSensor(Number(step.Line.Field1));
  // With bounds 100 and 200, only 101..199 hold.
  const bool condition = core::Val(step.Line.Field2) < value && value < core::Val(step.Line.Field3);
  return m_run.IfOutcome(step.Subroutine, step.LineNumber, condition);
}

PeripheralStatements::Outcome PeripheralStatements::SetOutput(Step& step, int value) {
  const int device = Number(step.Line.Field1);
  const int line = Number(step.Line.Field2);
  // A forced line keeps its forced value; the program's value returns with the release.
  language::Debugger& debug = m_run.Debug();
  debug.OutputWritten(device, line, value);
  if (debug.ForcedOutput(device, line)) return StepOutcome::Next();
  m_services.Io->SetDeviceOutput(static_cast<std::int16_t>(std::clamp(device, -1, 32767)),
                                 Number(step.Line.Field2) - 1, value);
  return StepOutcome::Next();
}

PeripheralStatements::Outcome PeripheralStatements::IfAxis(Step& step) {
  const int device = Number(step.Line.Field1);
  const int axis = Number(step.Line.Field2);
  hardware::RobotStatus status{};
  if (device >= 0 && device < hardware::kChannelCount) {
    // The status read starts from the channel's stored record rather than from zeros.
    const auto& record = m_services.Io->ChannelAt(device).Record;
    std::copy(record.begin(), record.end(), status.begin());
    m_services.Io->ReadRobotStatus(static_cast<std::int16_t>(device), status);
  }
  // The axis is clamped to 0..8 past kActual, and a device outside the channels reads zeros. The
  // bounds in Field3 and Field4 are inclusive.
  const std::size_t entry = hardware::status::kActual + static_cast<std::size_t>(std::clamp(axis, 0, 8));
  const double value = status[entry];
  const bool condition = core::Val(step.Line.Field3) <= value && value <= core::Val(step.Line.Field4);
  return m_run.IfOutcome(step.Subroutine, step.LineNumber, condition);
}

// --- Robot moves -----------------------------------------------------------------------------

PeripheralStatements::Outcome PeripheralStatements::Move(Step& step) {
  core::Workcell& cell = m_run.Cell();
  const int device = Number(step.Line.Field1);
  // Only a robot-family device can move; any other fails the statement at once.
  if (device < 0 || device >= static_cast<int>(cell.Devices.size()) ||
      core::FamilyOf(cell.Devices[static_cast<std::size_t>(device)].Kind) != core::DeviceFamily::Robot) {
    return StepOutcome::Fail("Device not defined");
  }
  core::DeviceEntry& entry = cell.Devices[static_cast<std::size_t>(device)];
  // TableIndex is the robot's slot in the motion and program services.
  const int slot = entry.TableIndex;
  if (step.Thread.Phase != 0) {
    // After the send, each step lets the motion service follow the robot, and the statement waits
    // while RunMode is non-zero.
    m_services.Motion->Follow(slot);
    return entry.RunMode != 0 ? StepOutcome::Wait() : StepOutcome::Next();
  }

  // The current robot is set before the lines are resolved, so it stays set when a check below
  // fails.
  cell.CurrentRobot = static_cast<std::int16_t>(slot);
  const std::vector<std::string> names = m_services.Programs->PositionNames(slot);
  const int count = static_cast<int>(names.size());
  // Position lines are 1-based, and a non-empty name marks a labelled line.
  auto named = [&names](int line) { return !names[static_cast<std::size_t>(line - 1)].empty(); };
  // The v-th labelled line.
  auto labelled = [&](std::int32_t v) -> std::optional<int> {
    // Names "A", "", "", "B", "" give labelled(2) = 4.
    int seen = 0;
    for (int line = 1; line <= count; ++line) {
      if (named(line) && ++seen == v) return line;
    }
    return std::nullopt;
  };
  // The line before the next labelled line after `line`, or the last line.
  auto endOf = [&](int line) {
    // With those names, endOf(1) is 3 and endOf(4) is 5.
    for (int k = line + 1; k <= count; ++k) {
      if (named(k)) return k - 1;
    }
    return count;
  };
  auto loopValue = [this](int loopSlot) {
    return m_run.Tables().LoopVariables[static_cast<std::size_t>(loopSlot)].Value;
  };

  int start = 0;
  // When Field4 is a loop letter, the start is the labelled line the loop variable counts to;
  // otherwise Field4 is a line number.
  if (const auto letter = language::LoopSlot(step.Line.Field4)) {
    const std::int32_t v = loopValue(*letter);
    const auto line = labelled(v);
    if (!line) return StepOutcome::Fail("Failed to find line " + std::to_string(v));
    start = *line;
  } else {
    start = Number(step.Line.Field4);
  }
  int end = 0;
  if (const auto letter = language::LoopSlot(step.Line.Field5)) {
    const std::int32_t v = loopValue(*letter);
    const auto line = labelled(v);
    if (!line) return StepOutcome::Fail("Failed to find line " + std::to_string(v));
    // A loop-letter end covers the whole block of its labelled line.
    end = endOf(*line);
  } else if (step.Line.Field3.empty() && language::LoopSlot(step.Line.Field4)) {
    end = endOf(start);
  } else {
    end = Number(step.Line.Field5);
  }
  // A start of 5 with a finish of 3 fails here, before the range is checked.
  if (end < start) return StepOutcome::Fail("Start > Finish");
  // The message names the start line for either bound.
  if (start < 1 || end > count) return StepOutcome::Fail("Failed to find line " + std::to_string(start));

  // The first line goes to the motion service, and any refusal text fails the statement.
  if (const auto refused = m_services.Motion->Send(slot, start)) return StepOutcome::Fail(*refused);
  // RunLine and RunMode tell later steps where the run stops and that it is going.
  entry.RunLine = static_cast<std::int16_t>(end);
  entry.RunMode = 1;
  step.Thread.Phase = 1;
  return StepOutcome::Wait();
}

// --- CNC machines ----------------------------------------------------------------------------

std::optional<int> PeripheralStatements::CncFlags(int device) {
  if (device < 0 || device >= hardware::kChannelCount) return std::nullopt;
  hardware::RobotStatus status{};
  m_services.Io->ReadRobotStatus(static_cast<std::int16_t>(device), status);
  // Anything other than an online connection counts as no answer.
  if (status[hardware::status::kConnection] != hardware::connection::kOnline) return std::nullopt;
  return status[hardware::status::kFlags];
}

PeripheralStatements::Outcome PeripheralStatements::StartProgram(Step& step) {
  if (Offline()) return StepOutcome::Next();
  core::Prompts* prompts = m_run.Cell().Services().prompts;
  // The busy state covers the whole start, including the wait for the program to run.
  if (prompts) prompts->SetBusy(true);
  const auto failure = StartCnc(Number(step.Line.Field1), step.Line.Field2);
  if (prompts) prompts->SetBusy(false);
  return failure ? StepOutcome::Fail(*failure) : StepOutcome::Next();
}

std::optional<std::string> PeripheralStatements::StartCnc(int device, const std::string& field) {
  core::Workcell& cell = m_run.Cell();
  const bool known = device >= 0 && device < static_cast<int>(cell.Devices.size());
  // An unknown device gets kFree, which fails the CNC check below.
  const std::int16_t kind = known ? cell.Devices[static_cast<std::size_t>(device)].Kind : core::kind::kFree;
  const std::string failed =
      std::string("Cods up sending ") + (kind == core::kind::kQuarnLathe ? "Lathe" : "Mill") + " program";
  // A start reached again while this one pumps events below fails at once instead of nesting.
  if (!IsCncKind(kind) || m_startingCnc) return failed;
  core::DeviceEntry& entry = cell.Devices[static_cast<std::size_t>(device)];
  const std::size_t slot = static_cast<std::size_t>(entry.TableIndex);
  if (slot >= cell.CncMachines.size()) return failed;

  std::string fileName = field;
  // A name without an extension gets the machine kind's program file tag, e.g. "PART1" becomes
  // "PART1." plus the tag.
  if (core::FileNamePart(fileName).find('.') == std::string::npos)
    fileName += "." + std::string(core::ProgramFileTag(kind));

  const auto flags = CncFlags(device);
  // A machine still executing is aborted before the new program is sent, and its TransferFile is
  // reset.
  if (flags && (*flags & hardware::cncflag::kExecuting) != 0) {
    m_services.Io->SendCncCommand(static_cast<std::int16_t>(device), kCommandRegister, kCncAbort);
    entry.TransferFile = 0;
  }
  // The current machine is set even when the machine does not answer.
  cell.CurrentCnc = static_cast<std::int16_t>(slot);
  // A machine that does not answer cannot be given its program: the run does
  // not go on as if it had been.
  if (!flags) return failed;
  if (!m_services.Cnc->Load(static_cast<int>(slot), fileName)) return failed;
  // The file name is recorded only after the load succeeds.
  cell.CncMachines[slot].FileName = fileName;
  if (!m_services.Cnc->Send(static_cast<int>(slot))) return failed;

  m_startingCnc = true;
  core::Clock& clock = m_run.Clock();
  const std::int64_t began = clock.MonotonicMs();
  bool running = false;
  // Polls every 50 ms, pumping events, until the executing flag appears, the machine stops
  // answering or kCncStartSeconds pass.
  for (;;) {
    const auto now = CncFlags(device);
    if (!now) break;
    if ((*now & hardware::cncflag::kExecuting) != 0) {
      running = true;
      break;
    }
    if (static_cast<double>(clock.MonotonicMs() - began) >= kCncStartSeconds * 1000.0) break;
    m_services.Events->PumpEvents();
    clock.SleepMs(kCncPollMs);
  }
  m_startingCnc = false;
  // Both no answer and the timeout end here, as a failure naming the device.
  if (!running) return entry.Name + " did not start its program";
  return std::nullopt;
}

PeripheralStatements::Outcome PeripheralStatements::ContinueProgram(Step& step) {
  const int device = Number(step.Line.Field1);
  const auto flags = CncFlags(device);
  // A machine that is not paused, or does not answer, lets the statement pass at once; this also
  // ends the resend loop once the program resumes.
  if (!flags || (*flags & hardware::cncflag::kPaused) == 0) return StepOutcome::Next();
  if (step.Thread.Phase == 0) {
    m_services.Io->SendCncCommand(static_cast<std::int16_t>(device), kCommandRegister, kCncContinue);
    StartTimer(step, kContinueSeconds);
    step.Thread.Phase = 1;
  } else if (TimerPassed(step)) {
    // Still paused a second later: the command goes out again.
    step.Thread.Phase = 0;
  }
  return StepOutcome::Wait();
}

PeripheralStatements::Outcome PeripheralStatements::WaitForProgram(Step& step, bool paused) {
  if (Offline()) return StepOutcome::Next();
  step.Thread.Phase = 1;
  const auto flags = CncFlags(Number(step.Line.Field1));
  // A machine that stops answering ends the wait.
  if (!flags) return StepOutcome::Next();
  const bool done =
      paused ? (*flags & hardware::cncflag::kPaused) != 0 : (*flags & hardware::cncflag::kExecuting) == 0;
  return done ? StepOutcome::Next() : StepOutcome::Wait();
}

PeripheralStatements::Outcome PeripheralStatements::IfProgram(Step& step, bool paused) {
  const auto flags = CncFlags(Number(step.Line.Field1));
  // No answer makes both conditions false.
  bool condition = false;
  if (flags) {
    condition =
        paused ? (*flags & hardware::cncflag::kPaused) != 0 : (*flags & hardware::cncflag::kExecuting) == 0;
  }
  return m_run.IfOutcome(step.Subroutine, step.LineNumber, condition);
}

PeripheralStatements::Outcome PeripheralStatements::Jog(Step& step, int axis) {
  // The device is clamped into int16 range, with -1 at the bottom, as in SetOutput.
  const auto device = static_cast<std::int16_t>(std::clamp(Number(step.Line.Field1), -1, 32767));
  const double mm = std::fabs(core::Val(step.Line.Field2));
  // 3 mm is 400 counts, sent as low byte 144 and high byte 1; the count is clamped to 16 bits.
  const int counts = std::clamp(static_cast<int>(core::RoundHalfEven(mm * kCountsPerMm)), 0, 65535);
  hardware::IoLayer& io = *m_services.Io;
  io.SendCncCommand(device, kJogLowRegister, static_cast<std::int16_t>(counts % 256));
  io.SendCncCommand(device, kJogHighRegister, static_cast<std::int16_t>(counts / 256));
  // The direction comes from any minus sign in the text, since the distance uses its absolute
  // value.
  const bool backwards = step.Line.Field2.find('-') != std::string::npos;
  // Forward codes are X 60, Y 62 and Z 64; backwards adds 6, so Z backwards is 70.
  io.SendCncCommand(device, kCommandRegister, static_cast<std::int16_t>(60 + 2 * axis + (backwards ? 6 : 0)));
  return StepOutcome::Next();
}

}  // namespace teska::session
