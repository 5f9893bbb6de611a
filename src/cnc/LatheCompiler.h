// The lathe compiler: walks a lathe program with the lathe interpreter in
// compile mode (machine coordinates from the tools' calibrated homes) and turns
// every executed block into the lathe's byte stream (192 first, 255 last): two
// axes, tool changes, spindle-synchronised threading, peck boring, and the
// roughing passes of a profile program (G25). The stream is cached inside the
// program file: word 1 after the container header holds its offset, word 2
// the sum of the tool offsets it was compiled for, so that a recalibrated
// lathe compiles again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "cnc/CncByteStream.h"
#include "cnc/CncProgram.h"
#include "cnc/LatheInterpreter.h"
#include "cnc/MillCompiler.h"
#include "core/MachineDriver.h"

namespace teska::core {
class Progress;
}

namespace teska::cnc {

// Byte codes of the lathe's compiled stream.
namespace lathecode {
inline constexpr std::uint8_t kStart = 192;
inline constexpr std::uint8_t kEnd = 255;
inline constexpr std::uint8_t kDirection = 128;  // + 2 X positive, + 1 Z positive
inline constexpr std::uint8_t kRapid = 16;
inline constexpr std::uint8_t kFeedZ = 64;
inline constexpr std::uint8_t kFeedX = 65;
inline constexpr std::uint8_t kChunk = 0;
inline constexpr std::uint8_t kThreadPattern = 66;
inline constexpr std::uint8_t kThreadPass = 67;
inline constexpr std::uint8_t kDwell = 136;
inline constexpr std::uint8_t kCommand = 224;
inline constexpr std::uint8_t kSpindleOn = 1;
inline constexpr std::uint8_t kSpindleOff = 3;
inline constexpr std::uint8_t kChuckClose = 4;
inline constexpr std::uint8_t kChuckOpen = 5;
inline constexpr std::uint8_t kFeedRate = 7;
inline constexpr std::uint8_t kChuck = 8;
inline constexpr std::uint8_t kPause = 10;
inline constexpr std::uint8_t kToolChange = 11;
inline constexpr std::uint8_t kOutputZ = 12;
inline constexpr std::uint8_t kOutputX = 13;
inline constexpr std::uint8_t kInputZ = 14;
inline constexpr std::uint8_t kInputX = 15;
inline constexpr std::uint8_t kBlock = 16;
}  // namespace lathecode

// The feed and speed indexes a compile starts with; a profile program runs
// the spindle at index 8.
inline constexpr int kLatheStartFeed = 6;
inline constexpr int kLatheStartSpeed = 7;
inline constexpr int kLatheProfileSpeed = 8;
// A thread pass starts 1 mm clear of the work.
inline constexpr int kThreadClearance = 133;

// The lathe's feed-table values as built at start-up (index 0 included).
std::array<std::int32_t, 10> DefaultLatheFeedTable();

// The sum of the X and Z offsets of all four tools: cache word 2. (Files
// written before tool 4 counted hold the sum of tools 1 to 3; they no longer
// match and are compiled again.)
std::int32_t LatheCalibrationChecksum(const core::LatheRecord& record);

// The sixteen bytes of the spindle-synchronisation pattern of a thread of
// pitch k counts; false with the reason when the pitch has no pattern that
// fits bytes (0, at most 5 or at least 1501 counts).
bool ThreadPattern(int pitch, std::array<std::uint8_t, 16>& pattern, std::string& failure);
// The depths of the thread passes down to depth i (counts).
std::vector<int> ThreadPassDepths(int depth);

struct LatheCompileSetup {
  // The lathe record of the driver (ReadLatheCalib): the tool homes.
  core::LatheRecord Calibration = DefaultLatheRecord();
  std::array<std::int32_t, 10> Feed = DefaultLatheFeedTable();
  std::array<std::int32_t, 10> Spindle = DefaultMillSpindleTable();
  // Every message (the interpreter's and the compiler's); none: kept only in
  // the result.
  MillMessageSink* Messages = nullptr;
  // Titled "Quarn Lathe Compiler"; shows the rows done of the program's rows.
  core::Progress* Progress = nullptr;
  long long MaxBlocks = kMillBlockLimit;
  std::size_t MaxBytes = kMillMaxCompiledBytes;
};

struct LatheCompileResult {
  bool Ok = false;
  std::vector<std::uint8_t> Bytes;  // 192 … 255 when Ok
  int Blocks = 0;                   // blocks compiled (steps executed)
  std::string Failure;              // the message that stopped the compile
  std::vector<std::string> Messages;
  std::int32_t Checksum = 0;  // of the calibration compiled for
};

// Compiles a lathe program (it must outlive the call).
LatheCompileResult CompileLathe(const CncProgram& program, const LatheCompileSetup& setup);

// Reads the cache words of a lathe program file: the compiled program's offset
// and its calibration sum; false when the file cannot be read.
bool ReadLatheCache(const std::filesystem::path& file, std::uint32_t& offset, std::int32_t& checksum);
// Writes a compiled program into the program file once: over the earlier
// compiled copy when word 1 names one, else at the end; whatever followed is
// cut off, so the file ends with the program's end byte. Word 1 gets its
// offset and word 2 the checksum. False with a reason when the file cannot be
// written.
bool WriteLatheCompiled(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes,
                        std::int32_t checksum, std::uint64_t& offset, std::string& error);
// After a failed compile: the cached copy is dropped (word 1 = 0) and cut off
// the file, so that it is never sent for the program as it now stands.
bool DropLatheCompiled(const std::filesystem::path& file, std::string& error);

}  // namespace teska::cnc
