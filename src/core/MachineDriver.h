// The CNC machines' driver library: ten entry points, each taking the machine's
// device index first. SimulatedMachine (hardware) serves the offline cell and
// the tests; a real driver would sit behind the same calls.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace teska::core {

// Identity of a machine as readId fills it (8-bit characters, no terminator).
struct CncIdentity {
  std::array<char, 4> Reserved{};
  std::array<char, 4> EpromVersion{'?', '?', '?', '?'};
  std::array<char, 8> Extra{};
  std::array<char, 56> Description{};
  std::uint16_t Checksum = 0;
};

// The lathe record: tool 1..4 X offsets, tool 1..4 Z offsets, X backlash,
// Z backlash and two words that are always 0. Shared by every caller.
struct LatheRecord {
  std::array<std::int16_t, 12> Words{};

  std::int16_t& ToolX(int tool) { return Words[static_cast<std::size_t>(tool - 1)]; }
  std::int16_t& ToolZ(int tool) { return Words[static_cast<std::size_t>(tool + 3)]; }
  std::int16_t& BacklashX() { return Words[8]; }
  std::int16_t& BacklashZ() { return Words[9]; }
  std::int16_t ToolX(int tool) const { return Words[static_cast<std::size_t>(tool - 1)]; }
  std::int16_t ToolZ(int tool) const { return Words[static_cast<std::size_t>(tool + 3)]; }
  std::int16_t BacklashX() const { return Words[8]; }
  std::int16_t BacklashZ() const { return Words[9]; }
  bool operator==(const LatheRecord&) const = default;
};

// The tool offsets and backlash the cell's set-up sends a lathe that
// teska.ini holds no values for.
inline constexpr std::array<std::int16_t, 4> kDefaultLatheToolX = {9303, 6059, 2212, 5467};
inline constexpr std::array<std::int16_t, 4> kDefaultLatheToolZ = {8064, 13165, 19892, 10533};
inline constexpr std::int16_t kDefaultBacklash = 15;

inline constexpr std::size_t kTransferBlockSize = 256;

class MachineDriver {
 public:
  virtual ~MachineDriver() = default;

  // Queues one 256-byte block of a compiled program; first is -1 for the first
  // block of a transfer, 0 for each following one.
  virtual void setbuffer(std::int16_t device, std::span<const std::uint8_t, kTransferBlockSize> block,
                         std::int16_t first) = 0;
  virtual void setemerstop() = 0;
  virtual void clearEmerstop() = 0;
  // flag: -1 when a calibration key was missing at set-up, 0 after a calibration.
  virtual void setcalib(std::int16_t device, std::int16_t x, std::int16_t y, std::int16_t z,
                        std::int16_t flag) = 0;
  virtual void setbacklash(std::int16_t device, std::int16_t x, std::int16_t y, std::int16_t z) = 0;
  virtual void readId(std::int16_t device, CncIdentity& id) = 0;
  virtual void SetLatheCalib(std::int16_t device, const LatheRecord& record) = 0;
  virtual void ReadLatheCalib(std::int16_t device, LatheRecord& record) = 0;
  // Declared by the library; nothing calls them.
  virtual void readkelvarncalib() {}
  virtual void setkelvarncalib() {}
};

}  // namespace teska::core
