// The offline cell's USB I/O modules: up to eight modules, each with identity
// switches on port 2's high nibble, four 8-bit ports with directions and an
// optional arm controller on its bus. Every access is recorded so tests can
// compare the traffic byte for byte, and faults can be injected.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hardware/SimulatedControllers.h"
#include "hardware/UsbModuleLibrary.h"

namespace teska::hardware {

enum class ControllerKind { None, Corvin, Osprane };

class SimulatedUsbModules : public UsbModuleLibrary {
 public:
  enum class Op { Open, Close, WriteSetting, WritePortDir, WritePort, ReadPort };
  struct Access {
    Op Kind = Op::Open;
    int Module = -1;  // index in the order of AddModule; -1 when no module matched
    std::uint16_t Port = 0;
    std::uint8_t Value = 0;  // byte written or read, direction mask, setting value
  };
  // Oldest accesses are dropped beyond this many, so a long offline session
  // does not grow the log without end.
  static constexpr std::size_t kMaxLog = 1U << 16;

  // Adds a module; its identity code is the high nibble port 2 reads (0xE0 for
  // device 1, …). Returns its index.
  int AddModule(std::string name, std::uint8_t identity, ControllerKind controller);
  std::size_t ModuleCount() const { return m_modules.size(); }
  const std::string& ModuleName(int module) const { return At(module).Name; }
  // The controller behind a module, or null.
  SimulatedController* Controller(int module) const { return At(module).Controller.get(); }
  SimulatedCorvin* Corvin(int module) const;
  SimulatedOsprane* Osprane(int module) const;
  // The port bytes as last written (port 1 as last read).
  std::uint8_t PortValue(int module, int port) const {
    return At(module).Lines.Ports.at(static_cast<std::size_t>(port));
  }
  std::uint8_t PortDirection(int module, int port) const {
    return At(module).Directions.at(static_cast<std::size_t>(port));
  }
  bool IsOpen(int module) const { return At(module).OpenCount > 0; }
  // The module whose identity switches read this code, or -1.
  int ModuleWithIdentity(std::uint8_t identity) const;
  // Tells every controller, present and added later, what is wired to its
  // lines (null: nothing); the module index goes with each report.
  void SetLineListener(LineListener* listener);

  // --- Access log ---
  // The accesses kept, oldest first.
  std::vector<Access> Log() const;
  void ClearLog() {
    m_log.clear();
    m_logStart = 0;
  }
  // Port writes and reads of the log as "W(p,v)" and "R(p)", the notation of
  // the protocol descriptions; opens, closes and set-up calls are left out.
  std::vector<std::string> Traffic() const;
  std::size_t CountOf(Op op) const;

  // --- Faults ---
  // The next n calls of this kind fail (return 0); -1 fails them all.
  void FailNext(Op op, int n = 1);
  void ClearFaults() { m_failures.fill(0); }

  // --- UsbModuleLibrary ---
  int QuickUsbFindModules(char* buffer, std::uint32_t length) override;
  int QuickUsbOpen(UsbHandle& handle, const char* name) override;
  int QuickUsbClose(UsbHandle handle) override;
  int QuickUsbWriteSetting(UsbHandle handle, std::uint16_t setting, std::uint16_t value) override;
  int QuickUsbWritePortDir(UsbHandle handle, std::uint16_t port, std::uint8_t mask) override;
  int QuickUsbWritePort(UsbHandle handle, std::uint16_t port, const std::uint8_t* data,
                        std::uint16_t length) override;
  int QuickUsbReadPort(UsbHandle handle, std::uint16_t port, std::uint8_t* data,
                       std::uint16_t* length) override;

 private:
  struct Module {
    std::string Name;
    std::uint8_t Identity = 0;
    BusLines Lines;
    std::array<std::uint8_t, 4> Directions{};
    std::uint16_t Setting1 = 1;
    int OpenCount = 0;
    std::unique_ptr<SimulatedController> Controller;
  };

  const Module& At(int module) const { return m_modules.at(static_cast<std::size_t>(module)); }
  // The module of an open handle, or null.
  Module* FromHandle(UsbHandle handle);
  int IndexOf(UsbHandle handle) const;
  bool Fails(Op op);
  void Record(Op op, int module, std::uint16_t port, std::uint8_t value);

  std::vector<Module> m_modules;
  std::size_t m_lastOpened = 0;
  LineListener* m_listener = nullptr;
  // A ring of at most kMaxLog accesses; once full, m_logStart is the oldest.
  std::vector<Access> m_log;
  std::size_t m_logStart = 0;
  std::array<int, 6> m_failures{};
};

}  // namespace teska::hardware
