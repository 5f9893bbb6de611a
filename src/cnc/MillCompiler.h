// The mill compiler: walks a part program with the mill interpreter and turns
// every executed block into the machine's byte stream (192 first, 255 last),
// in run mode (the machining program) or draw mode (a plotting copy of the
// path at a fixed pen height, without spindle, air, pauses, drilling or face
// milling). The stream is cached inside the program file: the two words after
// the container header hold the offsets of the run and draw copies.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "cnc/CncByteStream.h"
#include "cnc/CncProgram.h"
#include "cnc/MillInterpreter.h"

namespace teska::core {
class Progress;
}

namespace teska::cnc {

enum class MillCompileMode { Run, Draw };

// Byte codes of the compiled stream.
namespace millcode {
inline constexpr std::uint8_t kStart = 192;
inline constexpr std::uint8_t kEnd = 255;
inline constexpr std::uint8_t kDirection = 128;  // + 4 X positive, + 2 Y positive, + 1 Z positive
inline constexpr std::uint8_t kRapid = 16;
inline constexpr std::uint8_t kFeedZ = 64;
inline constexpr std::uint8_t kFeedX = 65;
inline constexpr std::uint8_t kFeedY = 66;
inline constexpr std::uint8_t kChunk = 0;
inline constexpr std::uint8_t kDwell = 136;
inline constexpr std::uint8_t kCommand = 224;
inline constexpr std::uint8_t kSpindleCw = 1;
inline constexpr std::uint8_t kSpindleCcw = 2;
inline constexpr std::uint8_t kSpindleOff = 3;
inline constexpr std::uint8_t kClamp = 4;
inline constexpr std::uint8_t kUnclamp = 5;
inline constexpr std::uint8_t kFeedRate = 7;
inline constexpr std::uint8_t kPause = 10;
inline constexpr std::uint8_t kOutputY = 12;
inline constexpr std::uint8_t kOutputX = 13;
inline constexpr std::uint8_t kInputY = 14;
inline constexpr std::uint8_t kInputX = 15;
inline constexpr std::uint8_t kBlock = 16;
inline constexpr std::uint8_t kAirOn = 17;
inline constexpr std::uint8_t kAirOff = 18;
}  // namespace millcode

// Heights of the pen in draw mode (counts): rapids at 18 mm, cuts at 21 mm.
inline constexpr int kDrawRapidZ = 2400;
inline constexpr int kDrawCutZ = 2800;

// How long a compiled program may grow: its offset in the file must fit the
// cache word, and the whole of it is held in memory while it is compiled.
inline constexpr std::size_t kMillMaxCompiledBytes = std::size_t{512} << 20;

// The mill's feed-table values and spindle bytes as built at start-up.
std::array<std::int32_t, 10> DefaultMillFeedTable();
std::array<std::int32_t, 10> DefaultMillSpindleTable();

struct MillCompileSetup {
  MillCompileMode Mode = MillCompileMode::Run;
  std::array<std::int32_t, 10> Feed = DefaultMillFeedTable();
  std::array<std::int32_t, 10> Spindle = DefaultMillSpindleTable();
  // Where "Teska3.fnt" is, unless a font is given.
  std::filesystem::path FontFolder{};
  const StrokeFont* Font = nullptr;
  EngraveTextSource* TextSource = nullptr;
  // Every message (the interpreter's and the compiler's); none: kept only in
  // the result.
  MillMessageSink* Messages = nullptr;
  // Titled "Quarn Mill Compiler"; shows the rows done of the program's rows.
  core::Progress* Progress = nullptr;
  long long MaxBlocks = kMillBlockLimit;
  // A compile whose program grows past this stops with a message (loops of
  // many repeats could otherwise fill the memory).
  std::size_t MaxBytes = kMillMaxCompiledBytes;
};

struct MillCompileResult {
  bool Ok = false;
  std::vector<std::uint8_t> Bytes;  // 192 … 255 when Ok
  int Blocks = 0;                   // blocks compiled (steps executed)
  std::string Failure;              // the message that stopped the compile
  std::vector<std::string> Messages;
  // The "Engrave" dialog gave a text: the copy is not kept in the file.
  bool DoNotCache = false;
};

// Compiles a program (its rows and comments must outlive the call).
MillCompileResult CompileMill(const CncProgram& program, const MillCompileSetup& setup);
MillCompileResult CompileMill(std::span<const CncBlock> blocks, const std::vector<std::string>& comments,
                              const MillCompileSetup& setup);
// The same into a result kept between compiles: its byte buffer keeps its
// storage, so that compiling again does not grow it anew.
void CompileMill(std::span<const CncBlock> blocks, const std::vector<std::string>& comments,
                 const MillCompileSetup& setup, MillCompileResult& result);

// The compiled-program cache of a program file: the file position of the run
// (word 1) or draw (word 2) cache word, and the word's value for a copy
// appended to a file of fileLength bytes (the compiled program then starts at
// 1-based position value + 1).
inline constexpr std::uint64_t kCacheWord1Position = 5;
inline constexpr std::uint64_t kCacheWord2Position = 9;
inline constexpr std::uint64_t CacheWordPosition(MillCompileMode mode) {
  return mode == MillCompileMode::Run ? kCacheWord1Position : kCacheWord2Position;
}
inline constexpr std::uint32_t CacheWordValue(std::uint64_t fileLength) {
  return static_cast<std::uint32_t>(fileLength);
}
// Appends the compiled bytes to the program file and returns the offset they
// start at (the length before); with cache set, writes that offset into the
// mode's cache word. False with a reason when the file cannot be written or
// is too long for a cache word.
bool AppendCompiled(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes,
                    MillCompileMode mode, bool cache, std::uint64_t& offset, std::string& error);

}  // namespace teska::cnc
