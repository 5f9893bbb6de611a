/*
 * Reads the USB settings from teska.ini and builds the hardware layer from them: the module
 * library, the simulated cell when the modules are simulated, and the I/O layer over both.
 * ReadUsbSettings turns the backend word and the module list into settings, and collects every
 * unreadable item in Ignored. The constructor builds the library and the I/O layer from those
 * settings. Initialise reports the ignored items once and starts USB. Attach wires the layer into
 * a workcell, and PollArms does nothing until Attach has run.
 */
#include "hardware/CellHardware.h"

#include <algorithm>
#include <cctype>

#include "core/IniFile.h"
#include "core/Numbers.h"
#include "core/Prompts.h"
#include "core/Text.h"
#include "core/WindowModel.h"
#include "core/Workcell.h"

namespace teska::hardware {

using core::Trim;

// Items are separated by commas and written as "<number>:<controller>". For example, " 2 :
// Osprane" gives device 2 with Osprane, and "3" alone gives device 3 with None. Empty items are
// skipped without a word. An item goes to ignored, as its trimmed text, when its number is outside
// 1..8, its controller is unknown, or its number is already used.
std::vector<SimulatedModuleEntry> ParseSimulatedModules(std::string_view text,
                                                        std::vector<std::string>& ignored) {
  std::vector<SimulatedModuleEntry> modules;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view item = Trim(text.substr(0, comma));
    // When no comma is left, the rest of the text is the last item, and the text becomes empty,
    // which ends the loop.
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    if (item.empty()) continue;
    const std::size_t colon = item.find(':');
    const std::string_view number = Trim(item.substr(0, colon));
    const std::string_view controller =
        colon == std::string_view::npos ? "None" : Trim(item.substr(colon + 1));
    SimulatedModuleEntry entry;
    // A number that is not numeric becomes 0, so the range check on the next line rejects it.
    entry.DeviceNumber = core::IsNumeric(number) ? core::LeadingInt(number) : 0;
    bool ok = entry.DeviceNumber >= 1 && entry.DeviceNumber <= 8;
    if (core::SameWord(controller, "Corvin")) {
      entry.Controller = ControllerKind::Corvin;
    } else if (core::SameWord(controller, "Osprane")) {
      entry.Controller = ControllerKind::Osprane;
    } else if (!core::SameWord(controller, "None")) {
      ok = false;
    }
    // Two modules with the same switches could never both be told apart.
    ok = ok && std::none_of(modules.begin(), modules.end(), [&](const SimulatedModuleEntry& m) {
           return m.DeviceNumber == entry.DeviceNumber;
         });
    if (ok) {
      modules.push_back(entry);
    } else {
      ignored.emplace_back(item);
    }
  }
  return modules;
}

std::optional<UsbBackend> ParseUsbBackend(std::string_view word) {
  if (core::SameWord(word, "none")) return UsbBackend::None;
  if (core::SameWord(word, "simulated")) return UsbBackend::Simulated;
  if (core::SameWord(word, "absent")) return UsbBackend::Absent;
  return std::nullopt;
}

UsbSettings ReadUsbSettings(const core::IniFile& ini) {
  UsbSettings settings;
  // A missing key reads as "none". An unknown word leaves the backend at its default, None, and is
  // reported as "UsbBackend=<word>".
  const std::string backend = ini.ReadText(kIniSection, kBackendKey, "none");
  if (const auto parsed = ParseUsbBackend(backend)) {
    settings.Backend = *parsed;
  } else {
    settings.Ignored.push_back(std::string(kBackendKey) + "=" + backend);
  }
  settings.Modules =
      ParseSimulatedModules(ini.ReadText(kIniSection, kModulesKey, kDefaultModules), settings.Ignored);
  return settings;
}

std::unique_ptr<SimulatedUsbModules> MakeSimulatedModules(const std::vector<SimulatedModuleEntry>& modules) {
  auto sim = std::make_unique<SimulatedUsbModules>();
  // Names follow list order, not device number. With "1:Corvin,2:Osprane", device 1 becomes QUSB-0
  // and device 2 becomes QUSB-1.
  for (std::size_t i = 0; i < modules.size(); ++i) {
    sim->AddModule("QUSB-" + std::to_string(i), IdentityOfDeviceNumber(modules[i].DeviceNumber),
                   modules[i].Controller);
  }
  return sim;
}

CellHardware::CellHardware(UsbSettings settings, core::Prompts& prompts, core::Clock& clock, RunControl& run,
                           core::EventPump& events)
    : m_settings(std::move(settings)), m_prompts(prompts) {
  if (m_settings.Backend == UsbBackend::Simulated) {
    auto sim = MakeSimulatedModules(m_settings.Modules);
    // The raw pointer is taken before ownership moves into m_library, so it stays valid for as
    // long as m_library holds the modules.
    m_simulated = sim.get();
    m_library = std::move(sim);
    m_cell = std::make_unique<SimulatedCell>(*m_simulated, clock);
  } else if (m_settings.Backend == UsbBackend::None) {
    m_library = std::make_unique<NoUsbModules>();
  }
  // "absent" leaves the library out: offline without a word, as when the
  // library is not installed.
  m_io = std::make_unique<IoLayer>(
      IoServices{m_library.get(), &prompts, &clock, &m_machines, &m_machines, &run, &events});
  // Only the simulated cell listens for serial latch writes, so it sees every value the I/O layer
  // latches onto a line.
  if (m_cell) {
    m_io->SetSerialLatchListener([cell = m_cell.get()](std::int16_t device, int line, std::uint8_t value) {
      cell->SerialLatchWritten(device, line, value);
    });
  }
}

void CellHardware::Initialise() {
  if (!m_settings.Ignored.empty()) {
    std::string items;
    for (const std::string& item : m_settings.Ignored) items += (items.empty() ? "" : ", ") + item;
    m_prompts.Message("Settings left out of section System of teska.ini: " + items, "TESKA",
                      core::MsgIcon::Exclamation);
  }
  m_io->InitialiseUsb();
}

void CellHardware::Attach(core::Workcell& cell) {
  cell.Services().channels = m_io.get();
  cell.Services().driver = &m_machines;
  m_io->AttachWorkcell(&cell);
  if (m_cell) m_cell->Attach(cell);
  m_workcell = &cell;
}

void CellHardware::PollArms() {
  if (m_workcell == nullptr) return;
  for (const core::DeviceRecord& robot : m_workcell->Robots) {
    // Free records are skipped, and so are robots whose entry index lies outside the I/O channels.
    if (robot.Free != 0 || robot.EntryIndex < 0 || robot.EntryIndex >= kChannelCount) continue;
    const auto& record = m_io->ChannelAt(robot.EntryIndex).Record;
    // The status starts as a copy of the channel's stored record and is stored back after the
    // read. Any entry the read does not fill therefore keeps its last stored value.
    RobotStatus status{};
    std::copy(record.begin(), record.end(), status.begin());
    m_io->ReadRobotStatus(robot.EntryIndex, status);
    m_io->StoreRobotStatus(robot.EntryIndex, status);
  }
}

}  // namespace teska::hardware
