// The USB I/O module library's seven calls, as the module vendor publishes
// them. The I/O layer talks to the modules only through this interface, so the
// simulated modules (or no modules at all) can stand behind it.
#pragma once

#include <cstdint>

namespace teska::hardware {

using UsbHandle = std::intptr_t;

inline constexpr std::uint32_t kModuleListLength = 128;
// Setting 1 is the bus width; value 0 selects the 8-bit bus.
inline constexpr std::uint16_t kSettingWordWide = 1;

class UsbModuleLibrary {
 public:
  virtual ~UsbModuleLibrary() = default;

  // Fills buffer with the names of the connected modules, each ended by a NUL,
  // the list ended by an extra NUL; a NUL as first character means none.
  virtual int QuickUsbFindModules(char* buffer, std::uint32_t length) = 0;
  // Non-zero on success.
  virtual int QuickUsbOpen(UsbHandle& handle, const char* name) = 0;
  virtual int QuickUsbClose(UsbHandle handle) = 0;
  virtual int QuickUsbWriteSetting(UsbHandle handle, std::uint16_t setting, std::uint16_t value) = 0;
  // 1 bits of the mask are outputs.
  virtual int QuickUsbWritePortDir(UsbHandle handle, std::uint16_t port, std::uint8_t mask) = 0;
  virtual int QuickUsbWritePort(UsbHandle handle, std::uint16_t port, const std::uint8_t* data,
                                std::uint16_t length) = 0;
  virtual int QuickUsbReadPort(UsbHandle handle, std::uint16_t port, std::uint8_t* data,
                               std::uint16_t* length) = 0;
};

// The backend when no module library is available: it finds no module and
// every other call fails, so the program runs offline.
class NoUsbModules : public UsbModuleLibrary {
 public:
  int QuickUsbFindModules(char* buffer, std::uint32_t length) override {
    if (length > 0) buffer[0] = '\0';
    return 1;
  }
  int QuickUsbOpen(UsbHandle& /*handle*/, const char* /*name*/) override { return 0; }
  int QuickUsbClose(UsbHandle /*handle*/) override { return 0; }
  int QuickUsbWriteSetting(UsbHandle, std::uint16_t, std::uint16_t) override { return 0; }
  int QuickUsbWritePortDir(UsbHandle, std::uint16_t, std::uint8_t) override { return 0; }
  int QuickUsbWritePort(UsbHandle, std::uint16_t, const std::uint8_t*, std::uint16_t) override { return 0; }
  int QuickUsbReadPort(UsbHandle, std::uint16_t, std::uint8_t*, std::uint16_t*) override { return 0; }
};

}  // namespace teska::hardware
