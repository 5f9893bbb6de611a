// Reads arbitrary bytes as a CNC program section into a fresh CNC window with
// "Load", "LoadOld" or "DummyLoad" on a mill or a lathe (chosen by the first
// byte): a damaged section may only end in a TeskaError, never a crash. What
// was read must write back, and what "Load" makes of that must be stable.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cnc/CncProgramEditor.h"
#include "core/BinaryIo.h"
#include "core/Errors.h"
#include "core/Workcell.h"

namespace {

teska::core::WindowFactory EditorFactory() {
  teska::core::WindowFactory factory;
  teska::cnc::RegisterWindows(factory);
  return factory;
}

// Runs the command on data in a fresh workcell, then "Save"; throws what the
// command throws.
teska::core::Bytes ReadAndSave(const teska::core::Bytes& data, std::string_view command,
                               std::int16_t machineKind, std::int16_t version) {
  using namespace teska;
  core::Workcell cell({}, EditorFactory());
  cell.CncMachines.at(0).Kind = machineKind;
  auto& editor = dynamic_cast<cnc::CncProgramEditor&>(*cell.CncWindows.at(0));
  core::BinaryReader in(data, "fuzz.ncm");
  cell.File = {&in, nullptr, "fuzz.ncm", version};
  editor.RunCommand(command);
  core::BinaryWriter out;
  cell.File = {nullptr, &out, "fuzz.ncm", core::kFileVersion};
  editor.RunCommand("Save");
  return out.Take();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace teska;
  if (size == 0) return 0;
  constexpr std::array<std::string_view, 3> kCommands = {"Load", "LoadOld", "DummyLoad"};
  const std::string_view command = kCommands[data[0] % kCommands.size()];
  const std::int16_t machineKind = (data[0] & 0x10) ? core::kind::kQuarnLathe : core::kind::kQuarnMill;
  const std::int16_t version = (data[0] & 0x20) ? core::kOldFileVersion : core::kFileVersion;

  core::Bytes written;
  try {
    written = ReadAndSave(core::Bytes(data + 1, data + size), command, machineKind, version);
  } catch (const core::TeskaError&) {
    return 0;
  }
  // A throw from here on is a bug: it aborts the run. "Load" resets the pen
  // colours, so only its second pass must give the same bytes again.
  const core::Bytes again = ReadAndSave(written, "Load", machineKind, core::kFileVersion);
  if (command == "Load" && again != written) std::abort();
  if (ReadAndSave(again, "Load", machineKind, core::kFileVersion) != again) std::abort();
  return 0;
}
