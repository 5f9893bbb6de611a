/*
 * Ties one CNC slot of the workcell to its live machine. A periodic tick reads the machine status
 * from the IO layer, shows or closes the door, pause and power prompts, moves the grid to the
 * executing block, refreshes the caption and position text, and feeds an open compiled-program
 * transfer to the driver one block at a time. The Run menu toggles the machine online and starts a
 * program: it saves first, then either opens a simulation or sends the program. m_status holds the
 * last ReadStatus result and is shared by these steps. The device entry's TransferFile word marks
 * an open transfer, and clearing it from anywhere ends the stream on the next tick.
 */
#include "cnc/CncWindowControl.h"

#include <algorithm>
#include <cstdlib>

#include "cnc/CncProgramEditor.h"
#include "core/Clock.h"
#include "core/DeviceKinds.h"
#include "core/Prompts.h"
#include "core/Workcell.h"
#include "hardware/CncStreamDecoder.h"
#include "hardware/IoLayer.h"

namespace teska::cnc {

namespace st = hardware::status;
namespace conn = hardware::connection;
namespace flag = hardware::cncflag;

// Pause and any unlisted kind fall through to the pause text after the switch.
CncPromptText PromptTextOf(CncPromptKind prompt, bool lathe, const std::string& deviceName) {
  switch (prompt) {
    case CncPromptKind::Door: return {deviceName, lathe ? "Open the Lathe Door" : "Shut the Mill Doors"};
    case CncPromptKind::Power:
      return {deviceName + " POWER OFF", lathe ? "Switch the Lathe Motor Power ON And Shut the Doors"
                                               : "Switch the Mill Motor Power ON"};
    case CncPromptKind::Pause: break;
  }
  return {deviceName + " IS PAUSED", "USE CONTROL PANEL OR TESKA COMMAND TO CONTINUE"};
}

std::string StateText(std::int16_t connection) {
  switch (connection) {
    case conn::kNotConnected: return " (NOT-CONNECTED)";
    case conn::kOnline: return " (ONLINE)";
    case conn::kOffline: return " (OFFLINE)";
    default: return "??" + std::to_string(connection) + " ??";
  }
}

std::string MachinePositionText(const hardware::RobotStatus& status, bool lathe) {
  // A count is 0.0075 mm: 75 ten-thousandths, rounded to thousandths away
  // from zero, written without the locale's decimal point.
  const auto mm = [](std::int16_t counts) {
    // For example, 3 counts give 225 ten-thousandths, which round to 23 thousandths and show as
    // "0.023". -1 count gives -75, which rounds to 8 and shows as "-0.008". The sign is dropped
    // when the rounded value is 0.
    const long tenThousandths = static_cast<long>(counts) * 75;
    const long thousandths = (std::labs(tenThousandths) + 5) / 10;
    std::string digits = std::to_string(thousandths % 1000);
    digits.insert(0, 3 - digits.size(), '0');
    return std::string(tenThousandths < 0 && thousandths != 0 ? "-" : "") +
           std::to_string(thousandths / 1000) + "." + digits;
  };
  std::string text = "X " + mm(status[st::kCncX]);
  if (!lathe) text += " Y " + mm(status[st::kCncY]);
  return text + " Z " + mm(status[st::kCncZ]) + " mm";
}

// --- Transfer file ---------------------------------------------------------------

namespace {
// The largest compiled program a transfer holds in memory.
constexpr std::uint64_t kMaxTransferBytes = std::uint64_t{512} << 20;
}  // namespace

// Returns null when the file cannot be opened, the offset is at or past the end, more than
// kMaxTransferBytes follow the offset, the read comes up short, or the decoder never reaches the
// program's end byte.
std::unique_ptr<CncTransferFile> CncTransferFile::Open(const std::filesystem::path& path,
                                                       std::uint64_t offset, bool lathe) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0 || offset >= static_cast<std::uint64_t>(size)) return nullptr;
  if (static_cast<std::uint64_t>(size) - offset > kMaxTransferBytes) return nullptr;
  auto file = std::make_unique<CncTransferFile>();
  file->m_bytes.resize(static_cast<std::size_t>(static_cast<std::uint64_t>(size) - offset));
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(reinterpret_cast<char*>(file->m_bytes.data()), static_cast<std::streamsize>(file->m_bytes.size()));
  if (static_cast<std::size_t>(in.gcount()) != file->m_bytes.size()) return nullptr;
  // The program ends at its own end byte; whatever the file holds after it
  // (another compiled copy, stale bytes) is not the machine's.
  hardware::CncStreamDecoder decoder(lathe ? hardware::CncStreamKind::Lathe : hardware::CncStreamKind::Mill);
  // Decoding stops at the first end or failure. Only the bytes the decoder took are kept, so the
  // transfer ends exactly at the program's end.
  for (const std::uint8_t byte : file->m_bytes) {
    decoder.Feed(byte);
    if (decoder.Ended() || decoder.Failed()) break;
  }
  if (!decoder.Ended()) return nullptr;
  file->m_bytes.resize(decoder.Taken());
  return file;
}

// The last block is zero-filled past the end of the program. Null comes back once every byte has
// been handed out.
std::optional<std::array<std::uint8_t, core::kTransferBlockSize>> CncTransferFile::NextBlock() {
  if (AtEnd()) return std::nullopt;
  std::array<std::uint8_t, core::kTransferBlockSize> block{};
  const std::size_t n = std::min(block.size(), m_bytes.size() - m_position);
  std::copy_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_position), n, block.begin());
  m_position += n;
  return block;
}

// --- The control -------------------------------------------------------------------

CncWindowControl::CncWindowControl(core::Workcell& cell, int cncSlot, const CncMachineServices& services)
    : m_cell(cell), m_slot(cncSlot), m_services(services) {}

// The file is released; the device's entry may be gone with the workcell.
CncWindowControl::~CncWindowControl() = default;

// Null when the slot is outside either cell list, the machine slot is free, the window is not a
// CncProgramEditor, or the window is not loaded.
CncProgramEditor* CncWindowControl::Window() const {
  const auto slot = static_cast<std::size_t>(m_slot);
  if (m_slot < 0 || slot >= m_cell.CncWindows.size() || slot >= m_cell.CncMachines.size()) return nullptr;
  if (m_cell.CncMachines[slot].Free != 0) return nullptr;
  auto* window = dynamic_cast<CncProgramEditor*>(m_cell.CncWindows[slot].get());
  return window && window->Loaded() ? window : nullptr;
}

// -1 when the slot is out of range or free, or when its entry index does not name a device in the
// cell.
int CncWindowControl::Device() const {
  const auto slot = static_cast<std::size_t>(m_slot);
  if (m_slot < 0 || slot >= m_cell.CncMachines.size() || m_cell.CncMachines[slot].Free != 0) return -1;
  const int entry = m_cell.CncMachines[slot].EntryIndex;
  return entry >= 0 && entry < static_cast<int>(m_cell.Devices.size()) ? entry : -1;
}

bool CncWindowControl::IsLathe() const {
  const auto slot = static_cast<std::size_t>(m_slot);
  return m_slot >= 0 && slot < m_cell.CncMachines.size() &&
         m_cell.CncMachines[slot].Kind == core::kind::kQuarnLathe;
}

std::string CncWindowControl::DeviceName() const {
  const int device = Device();
  return device >= 0 ? m_cell.Devices[static_cast<std::size_t>(device)].Name : std::string();
}

std::string CncWindowControl::FilePath() const {
  const auto slot = static_cast<std::size_t>(m_slot);
  // A negative slot converts to a huge size and fails this bounds check.
  return slot < m_cell.CncMachines.size() ? m_cell.CncMachines[slot].FileName : std::string();
}

std::int16_t CncWindowControl::Connection() const { return m_status[st::kConnection]; }

void CncWindowControl::ReadStatus() {
  // The status is cleared first, so with no device every word reads 0 and the machine counts as
  // neither online nor flagged.
  m_status = {};
  const int device = Device();
  if (device < 0) return;
  const auto d = static_cast<std::int16_t>(device);
  m_services.Io->ReadRobotStatus(d, m_status);
  // The machine answers; whether the program drives it is the channel's state,
  // which the online toggle and the runs set.
  if (m_status[st::kConnection] == conn::kOnline && device < hardware::kChannelCount &&
      m_services.Io->ChannelAt(device).Record[st::kConnection] == conn::kOffline) {
    m_status[st::kConnection] = conn::kOffline;
  }
}

// The first call always ticks. After that it ticks at most once every kTickMs of monotonic time
// and reports whether it did.
bool CncWindowControl::TickIfDue() {
  const std::int64_t now = m_services.Clock->MonotonicMs();
  if (m_ticked && now - m_lastTickMs < kTickMs) return false;
  Tick();
  return true;
}

void CncWindowControl::Tick() {
  m_lastTickMs = m_services.Clock->MonotonicMs();
  m_ticked = true;
  ++m_ticks;
  CncProgramEditor* window = Window();
  const int device = Device();
  // Closing a transfer here drops the file without clearing the device entry, which may already be
  // gone.
  if (window == nullptr || device < 0) {
    // The machine's window is gone: nothing of its transfer goes on.
    m_transfer.reset();
    return;
  }
  ReadStatus();
  const std::int16_t state = m_status[st::kConnection];
  const std::int16_t flags = m_status[st::kFlags];
  const bool online = state == conn::kOnline;
  const bool lathe = IsLathe();
  const std::string name = DeviceName();
  CncMachinePrompts& prompts = *m_services.MachinePrompts;
  const auto show = [&](CncPromptKind kind) { prompts.Show(kind, device, PromptTextOf(kind, lathe, name)); };

  bool executing = false;
  const bool wholeRowsBefore = m_wholeRows;
  bool rowMoved = false;
  if (online) {
    if (lathe) {
      // On the lathe, the pause prompt appears only when the door flag is clear. The mill shows
      // its door prompt only when both door flags are set.
      if ((flags & flag::kDoor) != 0) {
        show(CncPromptKind::Door);
      } else if ((flags & flag::kPaused) != 0) {
        show(CncPromptKind::Pause);
      }
    } else if ((flags & (flag::kDoor | flag::kMillDoor)) == (flag::kDoor | flag::kMillDoor)) {
      show(CncPromptKind::Door);
    }
    executing = (flags & flag::kExecuting) != 0;
    if (executing) {
      const int block = m_status[st::kCncBlock];
      // Only a block number within the grid that differs from the current row moves the selection,
      // which limits grid redraws to real moves.
      if (block >= 1 && block <= window->RowCount() && block != window->CurrentRow()) {
        window->SetCurrentRow(block);
        rowMoved = true;
      }
      m_wholeRows = true;
      if ((flags & flag::kDoor) != 0) show(CncPromptKind::Door);
      // Remembered so the abort message below is shown once after an execution, not on every tick
      // while the aborted flag stays set.
      m_wasExecuting = true;
    } else {
      m_wholeRows = false;
    }
  } else {
    m_wholeRows = false;
  }
  // A prompt whose condition no longer holds goes away.
  if (!online || (flags & flag::kDoor) == 0) prompts.Close(CncPromptKind::Door, device);
  if (!online || (flags & flag::kPaused) == 0) prompts.Close(CncPromptKind::Pause, device);
  if (!online || (flags & flag::kPowerOn) != 0) prompts.Close(CncPromptKind::Power, device);

  UpdateCaption(StateText(state) + (executing ? " - Executing" : ""));
  m_positionText = online ? MachinePositionText(m_status, lathe) : std::string();
  // Called only after Window and Device were found valid above, because Stream indexes the device
  // entry without checking it.
  Stream(online, executing);

  if (online) {
    if (m_wasExecuting && (flags & flag::kAborted) != 0) {
      m_wasExecuting = false;
      m_services.Prompts->Message(lathe ? "Quarn Lathe program has been aborted"
                                        : "Quarn Mill program has been aborted");
    }
    if ((flags & flag::kPowerOn) == 0) show(CncPromptKind::Power);
  }
  // The grid is redrawn only when the row moved or the whole-row mode was switched on or off
  // during this tick.
  if ((rowMoved || wholeRowsBefore != m_wholeRows) && GridChanged) GridChanged();
}

void CncWindowControl::UpdateCaption(const std::string& stateText) {
  CncProgramEditor* window = Window();
  if (window == nullptr) return;
  const std::string path = FilePath();
  // A modified program shows its path in brackets, as "name (ONLINE) [path]", against "name
  // (ONLINE) path". Listeners hear only of a real change.
  const std::string caption = window->Modified() ? DeviceName() + stateText + " [" + path + "]"
                                                 : DeviceName() + stateText + " " + path;
  if (caption == window->Caption) return;
  window->Caption = caption;
  if (CaptionChanged) CaptionChanged();
}

bool CncWindowControl::Transferring() const {
  const int device = Device();
  return m_transfer != nullptr && device >= 0 &&
         m_cell.Devices[static_cast<std::size_t>(device)].TransferFile != 0;
}

void CncWindowControl::Stream(bool online, bool executing) {
  const int device = Device();
  core::DeviceEntry& entry = m_cell.Devices[static_cast<std::size_t>(device)];
  // Stopping every device closes the transfer by clearing the entry.
  if (entry.TransferFile == 0) {
    m_transfer.reset();
    return;
  }
  if (!m_transfer) return;
  if (!online || m_transfer->AtEnd()) {
    CloseTransfer();
    return;
  }
  // A block is sent only when the machine asks for more data, so at most one block goes out per
  // tick.
  if (m_status[st::kMoreData] != 0) {
    const auto block = m_transfer->NextBlock();
    if (!block) {
      CloseTransfer();
      return;
    }
    Send(*block, 0);
  }
  // kIdleTicks consecutive ticks without execution close the transfer. Any executing tick resets
  // the count.
  if (executing) {
    m_idleTicks = 0;
  } else if (++m_idleTicks >= kIdleTicks) {
    CloseTransfer();
  }
}

void CncWindowControl::Send(const std::array<std::uint8_t, core::kTransferBlockSize>& block,
                            std::int16_t first) {
  m_services.Driver->setbuffer(static_cast<std::int16_t>(Device()), block, first);
}

// Any earlier transfer is closed first. The opening block goes out with first set to -1 and later
// blocks with 0. The entry stores device + 1, so device 0 still marks as open and 0 keeps meaning
// none.
bool CncWindowControl::BeginTransfer(const std::filesystem::path& path, std::uint64_t offset) {
  CloseTransfer();
  const int device = Device();
  if (device < 0) return false;
  auto file = CncTransferFile::Open(path, offset, IsLathe());
  if (!file) return false;
  const auto first = file->NextBlock();
  if (!first) return false;
  m_transfer = std::move(file);
  m_idleTicks = 0;
  Send(*first, -1);
  m_cell.Devices[static_cast<std::size_t>(device)].TransferFile = static_cast<std::int16_t>(device + 1);
  return true;
}

void CncWindowControl::CloseTransfer() {
  m_transfer.reset();
  m_idleTicks = 0;
  const int device = Device();
  if (device >= 0) m_cell.Devices[static_cast<std::size_t>(device)].TransferFile = 0;
}

// --- Run menu ----------------------------------------------------------------------

void CncWindowControl::ToggleOnline() {
  // The status is read before the switch so the toggle acts on the machine's present state, and
  // read again afterwards so the caption shows the result. A device that is not connected is left
  // alone.
  const int device = Device();
  if (device < 0) return;
  ReadStatus();
  const auto d = static_cast<std::int16_t>(device);
  switch (m_status[st::kConnection]) {
    case conn::kOnline: m_services.Io->SetRobotOffline(d); break;
    case conn::kOffline: m_services.Io->SetRobotOnline(d); break;
    default: return;  // not connected: the item is disabled
  }
  ReadStatus();
  UpdateCaption(StateText(m_status[st::kConnection]));
}

CncWindowControl::StartOutcome CncWindowControl::Start(bool draw) {
  CncProgramEditor* window = Window();
  if (window == nullptr || Device() < 0) return StartOutcome::Nothing;
  const bool lathe = IsLathe();
  if (draw && lathe) return StartOutcome::Nothing;  // the lathe has no drawing program
  // A program that was never given a file path also counts as modified, so it must be saved before
  // it can run.
  const bool modified = window->Modified() || FilePath().empty();
  CloseTransfer();
  if (modified) {
    // A program that did not reach its file is not compiled from a file that
    // may still hold an older program.
    const bool saved = m_services.Hooks->SaveProgram(*window);
    // The window is looked up again after the save. If it is no longer loaded, or the save left no
    // path, the start ends as NotSaved.
    window = Window();
    if (!saved || window == nullptr || FilePath().empty()) return StartOutcome::NotSaved;
    UpdateCaption(StateText(m_status[st::kConnection]));
  }
  ReadStatus();
  const std::int16_t state = m_status[st::kConnection];
  // Any state other than online, including not connected, opens the simulator instead of driving
  // the machine.
  if (state != conn::kOnline) {
    m_services.Hooks->OpenSimulation(m_slot, lathe);
    return StartOutcome::Simulation;
  }
  if ((m_status[st::kFlags] & flag::kExecuting) != 0) {
    m_services.Prompts->Message(DeviceName() + " is already Executing");
    return StartOutcome::AlreadyExecuting;
  }
  // The control panel opens only after the program was sent successfully.
  if (!m_services.Hooks->SendProgram(m_slot, draw)) return StartOutcome::SendFailed;
  m_services.Hooks->ShowControlPanel(m_slot);
  return StartOutcome::Sent;
}

}  // namespace teska::cnc
