// Reads arbitrary bytes as a TESKA subroutine section into a fresh workcell: a
// damaged section may only end in a TeskaError, never a crash. What was read
// must also write back and read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/BinaryIo.h"
#include "core/Errors.h"
#include "core/Workcell.h"
#include "language/SubroutineEditor.h"
#include "language/SubroutineSection.h"

namespace {

teska::core::WindowFactory EditorFactory() {
  teska::core::WindowFactory factory;
  teska::language::RegisterWindows(factory);
  return factory;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace teska;
  const core::Bytes bytes(data, data + size);
  core::Workcell cell({}, EditorFactory());
  try {
    core::BinaryReader in(bytes, "fuzz.tsk");
    language::ReadSubroutineSection(in, cell);
  } catch (const core::TeskaError&) {
    return 0;
  }
  core::BinaryWriter out;
  language::WriteSubroutineSection(out, cell);
  const core::Bytes written = out.Take();
  core::Workcell again({}, EditorFactory());
  core::BinaryReader in(written, "fuzz-rewritten.tsk");
  language::ReadSubroutineSection(in, again);  // a throw here is a bug: it aborts the run
  core::BinaryWriter outAgain;
  language::WriteSubroutineSection(outAgain, again);
  if (outAgain.Data() != written) std::abort();
  return 0;
}
