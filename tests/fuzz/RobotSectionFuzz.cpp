// Reads arbitrary bytes as a robot program section into a fresh robot window:
// a damaged section may only end in a TeskaError, never a crash. What was read
// must write back and read again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/BinaryIo.h"
#include "core/Errors.h"
#include "core/Workcell.h"
#include "robots/RobotProgramEditor.h"

namespace {

teska::core::WindowFactory EditorFactory() {
  teska::core::WindowFactory factory;
  teska::robots::RegisterWindows(factory);
  return factory;
}

// Runs "Load" on data in a fresh workcell, then "Save"; throws what Load throws.
teska::core::Bytes LoadAndSave(const teska::core::Bytes& data) {
  using namespace teska;
  core::Workcell cell({}, EditorFactory());
  auto& editor = dynamic_cast<robots::RobotProgramEditor&>(*cell.RobotWindows.at(0));
  core::BinaryReader in(data, "fuzz.cor");
  cell.File = {&in, nullptr, "fuzz.cor", core::kFileVersion};
  editor.RunCommand("Load");
  core::BinaryWriter out;
  cell.File = {nullptr, &out, "fuzz.cor", core::kFileVersion};
  editor.RunCommand("Save");
  return out.Take();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace teska;
  core::Bytes written;
  try {
    written = LoadAndSave(core::Bytes(data, data + size));
  } catch (const core::TeskaError&) {
    return 0;
  }
  // A throw here is a bug: it aborts the run.
  if (LoadAndSave(written) != written) std::abort();
  return 0;
}
