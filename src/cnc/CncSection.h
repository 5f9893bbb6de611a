// The CNC program section of project and CNC program files: two compiled-program
// cache words, the pen table, the seven settings words, then the blocks. Files
// of version 4895 store a comment with each block; the older 10595 layout has
// 34-byte blocks and no comments.
#pragma once

#include <cstdint>

#include "cnc/CncProgram.h"
#include "core/BinaryIo.h"

namespace teska::cnc {

enum class CncBlockLayout { Current, Old };
enum class CncBlockReading { Keep, Skip };

inline constexpr std::size_t kPenRecordBytes = 16;
inline constexpr std::size_t kSettingsBytes = 14;
// A block's codes, unit scale and pen index, without comment or padding.
inline constexpr std::size_t kBlockCoreBytes = 30;
inline constexpr std::size_t kOldBlockBytes = 34;

// The block layout of a file version (10595 is the old layout).
CncBlockLayout LayoutOfVersion(std::int16_t version);

// Always writes the current layout, with both cache words 0: saving a program
// invalidates any compiled copy appended to its file.
void WriteCncSection(core::BinaryWriter& out, const CncProgram& program);

// Reads a whole section as stored: pens are not reset here. With Skip the
// blocks are read past (and checked) but the result holds none. The comment
// list comes back compact. A short or damaged section (negative pen count, a
// block count below 1, counts the remaining bytes cannot hold) throws
// core::FileFormatError.
CncProgram ReadCncSection(core::BinaryReader& in, CncBlockLayout layout,
                          CncBlockReading blocks = CncBlockReading::Keep);

}  // namespace teska::cnc
