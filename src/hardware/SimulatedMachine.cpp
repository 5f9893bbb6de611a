/*
 * Simulates CNC controllers behind the driver and link interfaces, keeping one Machine per device
 * index in a map that driver calls fill on first use. Blocks from setbuffer queue their bytes in
 * Received. Each ReadMachineStatus poll of a set-up machine then feeds part of that queue to its
 * decoder through Run, which moves Position and BlockNumber and calls Stop at the end byte or on a
 * decode failure. SendMachineCommand and setemerstop change the same run flags. Every driver call
 * is appended to the call log in order, while link commands go to their own list.
 */
#include "hardware/SimulatedMachine.h"

#include <algorithm>
#include <string_view>

namespace teska::hardware {

namespace {

// Fills a fixed character field with spaces, then copies the text over its start, cut at N
// characters and with no terminating NUL; in a 6-wide field "QSIM" becomes "QSIM  ".
template <std::size_t N>
void PutText(std::array<char, N>& field, std::string_view text) {
  field.fill(' ');
  std::copy_n(text.begin(), std::min(N, text.size()), field.begin());
}

}  // namespace

void SimulatedMachine::setbuffer(std::int16_t device,
                                 std::span<const std::uint8_t, core::kTransferBlockSize> block,
                                 std::int16_t first) {
  Record("setbuffer", device);
  // At creates the machine on first use, so a block sent to an unknown device makes an entry that
  // is not yet set up, and status polls for it return false.
  Machine& m = At(device);
  if (m_emergencyStop) {
    // A stopped machine takes nothing: a block accepted now would run as soon
    // as the stop is lifted.
    ++m.BlocksRefused;
    return;
  }
  // A nonzero first starts a new program: every run, fault and position value is reset, and a
  // fresh decoder is made for the current lathe or mill setting, so setcalib or SetLatheCalib must
  // come before the first block for the decoder to match.
  if (first != 0) {
    m.Received.clear();
    m.BlocksReceived = 0;
    m.TransferError = false;
    m.Executing = true;
    m.Paused = false;
    m.Aborted = false;
    m.BlockNumber = 0;
    m.Decoder.emplace(m.IsLathe ? CncStreamKind::Lathe : CncStreamKind::Mill);
    m.Position = {};
    m.Fault = false;
    m.FaultText.clear();
  } else if (m.BlocksReceived == 0 || m.TransferError) {
    // A following block is refused when no first block came before it, or after Stop or an abort
    // emptied the queue (BlocksReceived 0); TransferError then keeps refusing later blocks until
    // the next first block.
    m.TransferError = true;
    ++m.BlocksRefused;
    return;
  }
  // Blocks are appended whole, padding included, at the back of the queue that Run and
  // TakeReceived take from the front.
  m.Received.insert(m.Received.end(), block.begin(), block.end());
  ++m.BlocksReceived;
}

void SimulatedMachine::setemerstop() {
  Record("setemerstop", -1);
  m_emergencyStop = true;
  // The decoders are kept, but a stopped machine runs again only after a new first block, since
  // BlocksReceived is now 0 and following blocks are refused.
  for (auto& [device, m] : m_machines) {
    m.Received.clear();
    m.BlocksReceived = 0;
    if (m.Executing) m.Aborted = true;
    m.Executing = false;
    m.Paused = false;
  }
}

void SimulatedMachine::clearEmerstop() {
  Record("clearEmerstop", -1);
  // Only lifts the refusal in setbuffer; machines stopped by setemerstop stay stopped until a new
  // first block.
  m_emergencyStop = false;
}

void SimulatedMachine::setcalib(std::int16_t device, std::int16_t x, std::int16_t y, std::int16_t z,
                                std::int16_t flag) {
  Record("setcalib", device);
  Machine& m = At(device);
  m.Calib = {x, y, z, flag};
  m.SetUp = true;
  // Whichever of setcalib and SetLatheCalib came last decides the machine kind; this call makes it
  // a mill.
  m.IsLathe = false;
}

void SimulatedMachine::setbacklash(std::int16_t device, std::int16_t x, std::int16_t y, std::int16_t z) {
  Record("setbacklash", device);
  At(device).Back = {x, y, z};
}

void SimulatedMachine::readId(std::int16_t device, core::CncIdentity& id) {
  Record("readId", device);
  const Machine& m = At(device);
  PutText(id.Reserved, "QSIM");
  PutText(id.EpromVersion, "2.10");
  PutText(id.Extra, "SIMULATE");
  PutText(id.Description, m.IsLathe ? "Simulated Quarn Lathe controller, device " + std::to_string(device)
                                    : "Simulated Quarn Mill controller, device " + std::to_string(device));
  // The real EPROM carries a 16-bit sum of its contents; the sum of the
  // identity text stands in for it.
  std::uint32_t sum = 0;
  // The sum runs over the full padded fields, trailing spaces included, and keeps only its low 16
  // bits.
  for (const char c : id.Description) sum += static_cast<std::uint8_t>(c);
  for (const char c : id.EpromVersion) sum += static_cast<std::uint8_t>(c);
  id.Checksum = static_cast<std::uint16_t>(sum & 0xFFFFU);
}

void SimulatedMachine::SetLatheCalib(std::int16_t device, const core::LatheRecord& record) {
  Record("SetLatheCalib", device);
  Machine& m = At(device);
  m.Lathe = record;
  m.SetUp = true;
  m.IsLathe = true;
}

void SimulatedMachine::ReadLatheCalib(std::int16_t device, core::LatheRecord& record) {
  Record("ReadLatheCalib", device);
  record = At(device).Lathe;
}

bool SimulatedMachine::ReadMachineStatus(std::int16_t device, RobotStatus& status) {
  const auto it = m_machines.find(device);
  // Uses find rather than At, so polling never creates a machine; the result is false until a
  // calibration or lathe record has arrived.
  if (it == m_machines.end() || !it->second.SetUp) return false;
  Machine& m = it->second;
  // Program bytes move only when polled, so a paused machine keeps both its queue and its
  // position.
  if (m.Executing && !m.Paused) Run(m);
  if (m.Jog >= 0 && !m.Executing) {
    // Mill: right, left, down, up (X and Y), Z up, Z down; lathe: X out, in,
    // Z right, left.
    static constexpr int kMillAxis[] = {0, 0, 1, 1, 2, 2};
    static constexpr int kMillSign[] = {1, -1, -1, 1, 1, -1};
    static constexpr int kLatheAxis[] = {0, 0, 2, 2};
    static constexpr int kLatheSign[] = {1, -1, 1, -1};
    // j is 0 to 5, as SendMachineCommand sets it; lathe jogs 4 and 5 move no slide (axis -1, sign
    // 0). Each poll while the button is held adds one kJogStep, so three polls of mill jog 2 take
    // Y from 0 to -120.
    const auto j = static_cast<std::size_t>(m.Jog);
    const int axis = m.IsLathe ? (j < 4 ? kLatheAxis[j] : -1) : kMillAxis[j];
    const int sign = m.IsLathe ? (j < 4 ? kLatheSign[j] : 0) : kMillSign[j];
    std::int32_t* slides[] = {&m.Position.X, &m.Position.Y, &m.Position.Z};
    if (axis >= 0) *slides[axis] += sign * kJogStep;
  }
  std::int16_t flags = cncflag::kPowerOn;
  if (m.Executing) flags |= cncflag::kExecuting;
  if (m.Paused) flags |= cncflag::kPaused;
  if (m.Aborted) flags |= cncflag::kAborted;
  // An existing connection state is left alone; only kNotConnected is raised to kOnline.
  if (status[status::kConnection] == connection::kNotConnected)
    status[status::kConnection] = connection::kOnline;
  status[status::kFlags] = flags;
  status[status::kCncBlock] = m.BlockNumber;
  // Counts are clamped to the 16-bit status entries, so an X of 40000 is reported as 32767.
  const auto entry = [](std::int32_t counts) {
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(counts, -32768, 32767));
  };
  status[status::kCncX] = entry(m.Position.X);
  status[status::kCncY] = entry(m.Position.Y);
  status[status::kCncZ] = entry(m.Position.Z);
  // More data is asked for only during a run that has received blocks and whose queue holds less
  // than two transfer blocks of bytes.
  status[status::kMoreData] = (m.Executing && m.BlocksReceived > 0 && m.Received.size() < kLowWater) ? 1 : 0;
  return true;
}

void SimulatedMachine::Stop(Machine& m, std::string fault) {
  m.Executing = false;
  m.Paused = false;
  // Whatever follows the end byte (the last block's padding) is never run,
  // and nothing of a faulted program is: further blocks are refused until a
  // new first block.
  m.Received.clear();
  m.BlocksReceived = 0;
  // With no fault text the run ends normally: Fault stays unset and Aborted is left as it was.
  if (!fault.empty()) {
    m.Fault = true;
    m.FaultText = std::move(fault);
    m.Aborted = true;
  }
}

void SimulatedMachine::Run(Machine& m) {
  if (!m.Decoder) {
    Stop(m, "no program");
    return;
  }
  CncStreamDecoder& decoder = *m.Decoder;
  if (m.Received.empty()) {
    // Nothing came in time to go on with: the transfer broke off before the
    // program's end.
    Stop(m, "program data ran out before its end byte");
    return;
  }
  std::size_t taken = 0;
  bool ended = false;
  // Each poll takes at most kBytesPerPoll bytes and stops early after a block marker or the end
  // byte, so a marker's block number is reported before any bytes after it run.
  while (taken < kBytesPerPoll && taken < m.Received.size()) {
    const auto event = decoder.Feed(m.Received[taken++]);
    if (decoder.Failed()) {
      // A decode failure stops the run with the decoder's message as FaultText, which also sets
      // Aborted.
      Stop(m, decoder.Error());
      return;
    }
    if (!event) continue;
    using Type = CncStreamEvent::Type;
    if (event->Kind == Type::BlockMarker) {
      m.BlockNumber = static_cast<std::int16_t>(event->Code);
      break;
    }
    if (event->Kind == Type::End) {
      ended = true;
      break;
    }
    // Position follows the decoder after each move event, so a poll reports where the last decoded
    // move left the axes.
    m.Position = decoder.Position();
  }
  if (ended) {
    Stop(m, {});
    return;
  }
  // Only bytes already fed to the decoder are dropped; the rest wait for the next poll. A 64-byte
  // queue with no marker loses 32 bytes per poll.
  m.Received.erase(m.Received.begin(), m.Received.begin() + static_cast<std::ptrdiff_t>(taken));
}

void SimulatedMachine::SendMachineCommand(std::int16_t device, std::int16_t reg, std::int16_t value) {
  // Every command is logged, whatever its device or register; only register 80 on a device already
  // in the map changes state.
  m_commands.push_back({device, reg, value});
  const auto it = m_machines.find(device);
  if (it == m_machines.end() || reg != 80) return;
  Machine& m = it->second;
  switch (value) {
    case 4:  // abort
      // Aborted is set only if a program was running; the queue is emptied, so later following
      // blocks are refused until a new first block.
      if (m.Executing) m.Aborted = true;
      m.Executing = false;
      m.Paused = false;
      m.Received.clear();
      m.BlocksReceived = 0;
      break;
    // A pause takes effect only during a run; value 8 resumes.
    case 6: m.Paused = m.Executing; break;
    case 8: m.Paused = false; break;
    case 42: m.Jog = -1; break;  // the jog button released
    default:
      // Even values from 10 to 20 select jogs 0 to 5: 14 gives (14 - 10) / 2 = 2.
      if (value >= 10 && value <= 20 && value % 2 == 0) m.Jog = (value - 10) / 2;
      break;
  }
}

std::vector<std::string> SimulatedMachine::CallNames() const {
  std::vector<std::string> names;
  names.reserve(m_calls.size());
  for (const Call& c : m_calls) names.push_back(c.Name);
  return names;
}

const SimulatedMachine::Machine* SimulatedMachine::Find(std::int16_t device) const {
  const auto it = m_machines.find(device);
  // Unlike At, this lookup never creates a machine.
  return it == m_machines.end() ? nullptr : &it->second;
}

std::vector<std::uint8_t> SimulatedMachine::TakeReceived(std::int16_t device, std::size_t maxBytes) {
  // Takes from the same queue that Run feeds from, so bytes taken here never reach the decoder; an
  // unknown device yields an empty vector.
  const auto it = m_machines.find(device);
  if (it == m_machines.end()) return {};
  auto& queue = it->second.Received;
  const auto n = static_cast<std::ptrdiff_t>(std::min(maxBytes, queue.size()));
  std::vector<std::uint8_t> taken(queue.begin(), queue.begin() + n);
  queue.erase(queue.begin(), queue.begin() + n);
  return taken;
}

}  // namespace teska::hardware
