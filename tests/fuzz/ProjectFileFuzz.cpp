// Reads arbitrary bytes as a project file into a fresh workcell: a damaged file
// may only end in a TeskaError, never a crash, and the workcell's tables must
// fit together after any file that reads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "cell/ProjectFiles.h"
#include "core/Errors.h"
#include "core/Workcell.h"
#include "session/DomainWindows.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace teska;
  const core::WindowFactory factory = session::DomainWindowFactory();
  core::Bytes bytes(data, data + size);
  core::Workcell cell({}, factory);
  try {
    cell::ProjectFiles::ReadProjectBytes(cell, bytes, "fuzz.tsk");
  } catch (const core::TeskaError&) {
    return 0;
  }
  if (!cell.CheckInvariants().empty()) std::abort();
  // What was read writes back and reads again.
  const core::Bytes written = cell::ProjectFiles::WriteProjectBytes(cell);
  core::Workcell again({}, factory);
  cell::ProjectFiles::ReadProjectBytes(again, written, "again.tsk");
  return 0;
}
