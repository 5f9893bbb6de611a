/*
 * Simulates USB I/O modules for the UsbModuleLibrary calls, keeping each module's port lines,
 * directions, open count and optional controller in a vector whose index also forms the handle.
 * Each library call records an Access in a bounded ring log. It acts only when its handle belongs
 * to an open module and no injected fault is pending for its kind. Port writes reach the module's
 * controller, and port 1 reads take their byte from it, so a controller sees the bus in call
 * order.
 */
#include "hardware/SimulatedUsbModules.h"

#include <algorithm>
#include <cstring>

namespace teska::hardware {

namespace {
// Handles are module index + 1, so 0 is never a valid handle.
UsbHandle HandleOf(std::size_t index) { return static_cast<UsbHandle>(index) + 1; }
}  // namespace

// The returned index is the module's place in the vector; the controller is given the listener and
// this index at once, so a module added after SetLineListener is wired too. ControllerKind::None
// leaves it without a controller.
int SimulatedUsbModules::AddModule(std::string name, std::uint8_t identity, ControllerKind controller) {
  Module m;
  m.Name = std::move(name);
  m.Identity = identity;
  if (controller == ControllerKind::Corvin) m.Controller = std::make_unique<SimulatedCorvin>();
  if (controller == ControllerKind::Osprane) m.Controller = std::make_unique<SimulatedOsprane>();
  const int index = static_cast<int>(m_modules.size());
  if (m.Controller) m.Controller->Listen(m_listener, index);
  m_modules.push_back(std::move(m));
  return index;
}

int SimulatedUsbModules::ModuleWithIdentity(std::uint8_t identity) const {
  for (std::size_t i = 0; i < m_modules.size(); ++i) {
    // Only high nibbles are compared, and the first match wins: a code of 0xE3 finds a module
    // added with identity 0xE0.
    if ((m_modules[i].Identity & 0xF0U) == (identity & 0xF0U)) return static_cast<int>(i);
  }
  return -1;
}

void SimulatedUsbModules::SetLineListener(LineListener* listener) {
  m_listener = listener;
  // Controllers already present are rewired here; later ones get m_listener in AddModule.
  for (std::size_t i = 0; i < m_modules.size(); ++i) {
    if (m_modules[i].Controller) m_modules[i].Controller->Listen(listener, static_cast<int>(i));
  }
}

SimulatedCorvin* SimulatedUsbModules::Corvin(int module) const {
  // Null when the module has no controller or one of the other kind; a bad index throws from
  // vector::at.
  return dynamic_cast<SimulatedCorvin*>(At(module).Controller.get());
}

SimulatedOsprane* SimulatedUsbModules::Osprane(int module) const {
  return dynamic_cast<SimulatedOsprane*>(At(module).Controller.get());
}

std::vector<SimulatedUsbModules::Access> SimulatedUsbModules::Log() const {
  // When the ring is full m_logStart is the oldest entry, so the tail from there comes first and
  // the head after it; until then m_logStart stays 0 and the copy keeps insertion order.
  std::vector<Access> ordered(m_log.begin() + static_cast<std::ptrdiff_t>(m_logStart), m_log.end());
  ordered.insert(ordered.end(), m_log.begin(), m_log.begin() + static_cast<std::ptrdiff_t>(m_logStart));
  return ordered;
}

std::vector<std::string> SimulatedUsbModules::Traffic() const {
  std::vector<std::string> out;
  for (const Access& a : Log()) {
    if (a.Kind == Op::WritePort) {
      out.push_back("W(" + std::to_string(a.Port) + "," + std::to_string(a.Value) + ")");
    } else if (a.Kind == Op::ReadPort) {
      out.push_back("R(" + std::to_string(a.Port) + ")");
    }
  }
  return out;
}

std::size_t SimulatedUsbModules::CountOf(Op op) const {
  // Counts over the stored ring directly, since order does not matter here; accesses already
  // overwritten are not counted.
  return static_cast<std::size_t>(
      std::count_if(m_log.begin(), m_log.end(), [op](const Access& a) { return a.Kind == op; }));
}

void SimulatedUsbModules::FailNext(Op op, int n) { m_failures[static_cast<std::size_t>(op)] = n; }

bool SimulatedUsbModules::Fails(Op op) {
  // A count of 0 lets the call through, a positive count fails it and is used up, and a negative
  // one is never decremented. FailNext(Op::Open, 2) fails two opens, and the third succeeds.
  int& left = m_failures[static_cast<std::size_t>(op)];
  if (left == 0) return false;
  if (left > 0) --left;
  return true;
}

void SimulatedUsbModules::Record(Op op, int module, std::uint16_t port, std::uint8_t value) {
  // Once kMaxLog entries are stored, each new access overwrites the oldest at m_logStart and moves
  // the start on by one, wrapping to 0.
  if (m_log.size() < kMaxLog) {
    m_log.push_back({op, module, port, value});
    return;
  }
  m_log[m_logStart] = {op, module, port, value};
  m_logStart = (m_logStart + 1) % kMaxLog;
}

SimulatedUsbModules::Module* SimulatedUsbModules::FromHandle(UsbHandle handle) {
  const int index = IndexOf(handle);
  if (index < 0) return nullptr;
  Module& m = m_modules[static_cast<std::size_t>(index)];
  // A handle in range whose module has no open left counts as invalid, so every call on it fails.
  return m.OpenCount > 0 ? &m : nullptr;
}

int SimulatedUsbModules::IndexOf(UsbHandle handle) const {
  // Handle 1 maps to index 0; a handle at or below 0 or past the last module gives -1.
  if (handle < 1 || handle > static_cast<UsbHandle>(m_modules.size())) return -1;
  return static_cast<int>(handle - 1);
}

int SimulatedUsbModules::QuickUsbFindModules(char* buffer, std::uint32_t length) {
  if (length == 0) return 0;
  // memset supplies every NUL: names are copied without terminators, and pos skips one byte after
  // each. With length 10 and names "A1", "B22" and "C", they land at 0, 3 and 7, the last check
  // being 7 + 1 + 2 = 10, and byte 9 stays the final NUL. A module that does not fit ends the
  // list, even if later ones would fit.
  std::memset(buffer, 0, length);
  std::size_t pos = 0;
  for (const Module& m : m_modules) {
    // Room for the name, its NUL and the list's final NUL.
    if (pos + m.Name.size() + 2 > length) break;
    std::memcpy(buffer + pos, m.Name.data(), m.Name.size());
    pos += m.Name.size() + 1;
  }
  return 1;
}

int SimulatedUsbModules::QuickUsbOpen(UsbHandle& handle, const char* name) {
  const std::string_view wanted = name != nullptr ? std::string_view(name) : std::string_view();
  // A device's accesses come in runs of one module: that one is tried first.
  auto it = m_modules.end();
  // The cached index is checked before a full search; a null name matches no module.
  if (name != nullptr && m_lastOpened < m_modules.size() && m_modules[m_lastOpened].Name == wanted) {
    it = m_modules.begin() + static_cast<std::ptrdiff_t>(m_lastOpened);
  } else {
    it = std::find_if(m_modules.begin(), m_modules.end(),
                      [&](const Module& m) { return name != nullptr && m.Name == wanted; });
  }
  const int index = it == m_modules.end() ? -1 : static_cast<int>(it - m_modules.begin());
  // m_lastOpened moves to a matched module even when an injected fault then fails the open.
  if (index >= 0) m_lastOpened = static_cast<std::size_t>(index);
  // A name with no module is logged with module -1.
  Record(Op::Open, index, 0, 0);
  if (index < 0 || Fails(Op::Open)) return 0;
  // Opens nest: each successful open needs its own close before the handle stops working.
  ++it->OpenCount;
  handle = HandleOf(static_cast<std::size_t>(index));
  return 1;
}

int SimulatedUsbModules::QuickUsbClose(UsbHandle handle) {
  Record(Op::Close, IndexOf(handle), 0, 0);
  Module* m = FromHandle(handle);
  if (m == nullptr || Fails(Op::Close)) return 0;
  --m->OpenCount;
  return 1;
}

int SimulatedUsbModules::QuickUsbWriteSetting(UsbHandle handle, std::uint16_t setting, std::uint16_t value) {
  // Only the low byte of the value goes into the log, and only the bus-width setting is kept on
  // the module.
  Record(Op::WriteSetting, IndexOf(handle), setting, static_cast<std::uint8_t>(value));
  Module* m = FromHandle(handle);
  if (m == nullptr || Fails(Op::WriteSetting)) return 0;
  if (setting == kSettingWordWide) m->Setting1 = value;
  return 1;
}

int SimulatedUsbModules::QuickUsbWritePortDir(UsbHandle handle, std::uint16_t port, std::uint8_t mask) {
  Record(Op::WritePortDir, IndexOf(handle), port, mask);
  Module* m = FromHandle(handle);
  if (m == nullptr || port > 3 || Fails(Op::WritePortDir)) return 0;
  m->Directions[port] = mask;
  return 1;
}

int SimulatedUsbModules::QuickUsbWritePort(UsbHandle handle, std::uint16_t port, const std::uint8_t* data,
                                           std::uint16_t length) {
  // The first byte is logged before any check, so rejected writes also appear in Traffic.
  Record(Op::WritePort, IndexOf(handle), port, length > 0 && data != nullptr ? data[0] : 0);
  Module* m = FromHandle(handle);
  // A write must carry exactly one byte.
  if (m == nullptr || port > 3 || length != 1 || data == nullptr || Fails(Op::WritePort)) return 0;
  const BusLines before = m->Lines;
  m->Lines.Ports[port] = data[0];
  if (m->Controller) m->Controller->PortWritten(before, m->Lines, port);
  return 1;
}

int SimulatedUsbModules::QuickUsbReadPort(UsbHandle handle, std::uint16_t port, std::uint8_t* data,
                                          std::uint16_t* length) {
  Module* m = FromHandle(handle);
  std::uint8_t value = 0;
  // The fault counter is checked last, so a call that fails its other checks does not use up an
  // injected fault.
  const bool ok = m != nullptr && port <= 3 && data != nullptr && length != nullptr && *length == 1 &&
                  !Fails(Op::ReadPort);
  if (ok) {
    // Port 2 example: identity 0xE0 with 0x05 last written reads as 0xE5.
    if (port == 1) {
      // Port 1 gets its byte from the controller on each read and stores it back, so PortValue
      // shows the last read; with no controller it reads 0.
      value = m->Controller ? m->Controller->DataIn(m->Lines) : 0;
      m->Lines.Ports[1] = value;
    } else if (port == 2) {
      // The identity switches pull the high nibble; the low nibble reads back the outputs.
      value = static_cast<std::uint8_t>((m->Identity & 0xF0U) | (m->Lines.Ports[2] & 0x0FU));
    } else {
      value = m->Lines.Ports[port];
    }
    *data = value;
  }
  // Logged after the read, so the entry holds the byte returned, or 0 when the call failed.
  Record(Op::ReadPort, IndexOf(handle), port, value);
  return ok ? 1 : 0;
}

}  // namespace teska::hardware
