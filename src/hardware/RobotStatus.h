// The status block every part of the program reads to ask where a device is
// and whether it answers: 31 16-bit entries, of which 0..29 are kept per I/O
// channel. The entry numbers below are the ones the hardware layer fills in.
#pragma once

#include <array>
#include <cstdint>

namespace teska::hardware {

using RobotStatus = std::array<std::int16_t, 31>;
// The part of a status block the I/O layer keeps per channel.
inline constexpr std::size_t kChannelRecordSize = 30;

namespace status {
inline constexpr std::size_t kTarget = 0;   // 0..7 commanded values
inline constexpr std::size_t kActual = 10;  // 10..17 actual values
inline constexpr std::size_t kGripperActual = 15;
inline constexpr std::size_t kWristA = 16;  // derived wrist values
inline constexpr std::size_t kWristB = 17;
inline constexpr std::size_t kControllerKind = 20;
inline constexpr std::size_t kMode = 21;
inline constexpr std::size_t kConnection = 22;  // 0 not connected, 1 online, 2 offline
inline constexpr std::size_t kPendant = 23;
inline constexpr std::size_t kFlags = 24;     // robots: 1 in position; CNC: flag bits
inline constexpr std::size_t kMoreData = 25;  // CNC: the machine asks for program data
inline constexpr std::size_t kCncBlock = 10;  // CNC: number of the block being executed
// CNC: where the machine's axes stand, in counts (0.0075 mm) from where its
// program started; the lathe has no Y. Entries 11..13 are free on a CNC
// channel, whose actual values are not axis angles.
inline constexpr std::size_t kCncX = 11;
inline constexpr std::size_t kCncY = 12;
inline constexpr std::size_t kCncZ = 13;
}  // namespace status

namespace connection {
inline constexpr std::int16_t kNotConnected = 0;
inline constexpr std::int16_t kOnline = 1;
inline constexpr std::int16_t kOffline = 2;
}  // namespace connection

// Flag bits of a CNC machine's status entry 24.
namespace cncflag {
inline constexpr std::int16_t kExecuting = 0x01;
inline constexpr std::int16_t kPaused = 0x02;
inline constexpr std::int16_t kMillDoor = 0x04;
inline constexpr std::int16_t kAborted = 0x10;
inline constexpr std::int16_t kDoor = 0x20;
inline constexpr std::int16_t kPowerOn = 0x80;
}  // namespace cncflag

}  // namespace teska::hardware
