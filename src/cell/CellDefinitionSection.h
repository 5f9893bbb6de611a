// The cell-definition section of project and .def files: colours, font,
// options, the status link, the device list, the three family tables and the
// sub-devices, with free slots kept so tables come back with the same indexes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/BinaryIo.h"
#include "core/Workcell.h"

namespace teska::cell {

// Everything the section holds, read before anything in the cell changes.
struct CellDefinitionData {
  std::array<std::int32_t, core::kColourSlots> Colours{};
  core::FontSettings Font;
  std::array<std::int16_t, 5> Options{};
  core::LinkSettings Link;
  std::vector<core::DeviceEntry> Devices;
  std::vector<core::DeviceRecord> Robots, CncMachines, Expanders;
  std::vector<core::SubDevice> SubDevices;
};

void WriteCellDefinitionSection(core::BinaryWriter& out, const core::Workcell& cell);
// Reads the whole section; throws core::FileFormatError when it is short or
// damaged (negative counts, counts larger than the bytes left can hold).
CellDefinitionData ReadCellDefinitionData(core::BinaryReader& in);
// Rebuilds the cell from the data: a new cell, colours (only when project
// colours are in use), font, options, link, devices, the family tables with
// fresh windows (channels bound, CNC machines set up) and the sub-devices.
// Runs and transfers are cleared; each entry's RunLine stays as stored. An
// entry holding a kind that exists only as a menu item (4..8, left by a
// refused install) is released, with a message naming it.
// Throws core::FileFormatError when the tables do not fit together.
void ApplyCellDefinition(core::Workcell& cell, const CellDefinitionData& data, const std::string& fileName);

}  // namespace teska::cell
