// A stand-in for the CNC machines' driver library: it keeps what the program
// sends (calibration, backlash, lathe record, transfer blocks) per device index
// and records the order of the calls, so the offline cell and the tests can run
// every CNC path without a machine. A machine that has been set up answers
// status polls and commands: it runs a received program through its stream
// decoder a few bytes per poll, reports the block it is in and where its axes
// stand, and asks for more while its queue runs low. It stops at the program's
// end byte; a stream that does not decode, or that runs out before its end,
// stops it with a fault (reported as aborted) until the next first block.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/MachineDriver.h"
#include "hardware/CncMachineLink.h"
#include "hardware/CncStreamDecoder.h"

namespace teska::hardware {

class SimulatedMachine : public core::MachineDriver, public CncMachineLink {
 public:
  struct Calibration {
    std::int16_t X = 0;
    std::int16_t Y = 0;
    std::int16_t Z = 0;
    std::int16_t Flag = 0;
    bool operator==(const Calibration&) const = default;
  };
  struct Backlash {
    std::int16_t X = 0;
    std::int16_t Y = 0;
    std::int16_t Z = 0;
    bool operator==(const Backlash&) const = default;
  };
  // Everything the simulation knows about one machine.
  struct Machine {
    Calibration Calib;
    Backlash Back;
    core::LatheRecord Lathe;
    bool SetUp = false;  // a calibration or lathe record has arrived
    bool IsLathe = false;
    // Bytes of the current transfer not yet taken by the machine.
    std::vector<std::uint8_t> Received;
    std::int32_t BlocksReceived = 0;
    // A following block arrived with no first block before it: the transfer is
    // broken and its blocks are dropped until the next first block.
    bool TransferError = false;
    std::int32_t BlocksRefused = 0;
    // Program run state, as the status flags report it.
    bool Executing = false;
    bool Paused = false;
    bool Aborted = false;
    std::int16_t BlockNumber = 0;
    // The program being run, read as the machine consumes it; a first block
    // starts a fresh one for the machine's kind.
    std::optional<CncStreamDecoder> Decoder;
    // Where the axes stand in counts, from 0 where the program started.
    CncCounts Position;
    // The jog button held on the control panel (0..5), or -1.
    int Jog = -1;
    // The program stopped on a stream it could not run; why.
    bool Fault = false;
    std::string FaultText;
  };
  struct Command {
    std::int16_t Device = 0;
    std::int16_t Register = 0;
    std::int16_t Value = 0;
    bool operator==(const Command&) const = default;
  };
  // Bytes of program a running machine takes per status poll, and the queue
  // length below which it asks for the next block. A poll also ends after a
  // block marker, so every block is reported by at least one poll.
  static constexpr std::size_t kBytesPerPoll = 32;
  static constexpr std::size_t kLowWater = 2 * core::kTransferBlockSize;
  // Counts a jogged slide moves per status poll.
  static constexpr std::int32_t kJogStep = 40;
  // One entry of the call log; Device is -1 for the calls without a device.
  struct Call {
    std::string Name;
    std::int16_t Device = -1;
    bool operator==(const Call&) const = default;
  };

  // --- core::MachineDriver ---
  void setbuffer(std::int16_t device, std::span<const std::uint8_t, core::kTransferBlockSize> block,
                 std::int16_t first) override;
  void setemerstop() override;
  void clearEmerstop() override;
  void setcalib(std::int16_t device, std::int16_t x, std::int16_t y, std::int16_t z,
                std::int16_t flag) override;
  void setbacklash(std::int16_t device, std::int16_t x, std::int16_t y, std::int16_t z) override;
  void readId(std::int16_t device, core::CncIdentity& id) override;
  void SetLatheCalib(std::int16_t device, const core::LatheRecord& record) override;
  void ReadLatheCalib(std::int16_t device, core::LatheRecord& record) override;

  // --- CncMachineLink ---
  bool ReadMachineStatus(std::int16_t device, RobotStatus& status) override;
  void SendMachineCommand(std::int16_t device, std::int16_t reg, std::int16_t value) override;

  // --- Inspection and consumption ---
  const std::vector<Command>& Commands() const { return m_commands; }
  const std::vector<Call>& Calls() const { return m_calls; }
  // The call names alone, for order checks ("setcalib", "setbacklash", …).
  std::vector<std::string> CallNames() const;
  void ClearCalls() { m_calls.clear(); }
  bool EmergencyStopped() const { return m_emergencyStop; }
  // The machine at a device index, or null when nothing was ever sent to it.
  const Machine* Find(std::int16_t device) const;
  // Takes up to maxBytes received bytes from the front of the machine's queue,
  // as the machine consumes its program.
  std::vector<std::uint8_t> TakeReceived(std::int16_t device, std::size_t maxBytes);

 private:
  Machine& At(std::int16_t device) { return m_machines[device]; }
  // Runs up to kBytesPerPoll bytes of the queue through the decoder.
  static void Run(Machine& m);
  static void Stop(Machine& m, std::string fault);
  void Record(std::string name, std::int16_t device) { m_calls.push_back({std::move(name), device}); }

  std::map<std::int16_t, Machine> m_machines;
  std::vector<Call> m_calls;
  std::vector<Command> m_commands;
  bool m_emergencyStop = false;
};

}  // namespace teska::hardware
