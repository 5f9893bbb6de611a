// Reads arbitrary bytes as the stroke font file: laying out every character
// in the font and orientation the first two bytes choose, and engraving a
// text through the mill simulation, may only end in a message, never a crash
// or a read outside the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cnc/MillSimulation.h"
#include "cnc/StrokeFont.h"
#include "core/DeviceKinds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace teska::cnc;
  if (size < 2) return 0;
  const int font = data[0] % (kFontCount + 2);  // 0 and 20 are no fonts
  const int orientation = data[1] % 9;
  StrokeFont strokes;
  strokes.SetBytes(std::vector<std::uint8_t>(data + 2, data + size));
  std::string text;
  for (int c = 1; c < 256; ++c) text += static_cast<char>(c);
  TextLayout layout;
  std::string error;
  strokes.LayOut(text, font, orientation, layout, error);

  CncProgram program = CncProgram::New(teska::core::kind::kQuarnMill);
  program.Blocks.clear();
  CncBlock at;
  at.G = 0;
  at.X = 13333;
  at.Y = 6667;
  program.Blocks.push_back(at);
  CncBlock g98;
  g98.G = 98;
  g98.X = static_cast<std::int16_t>(orientation / kMillimetreScale);
  g98.Y = static_cast<std::int16_t>(font / kMillimetreScale);
  program.Blocks.push_back(g98);
  CncBlock g99;
  g99.G = 99;
  g99.X = 2000;
  g99.Z = 67;
  program.SetComment(g99, "Ag7~");
  program.Blocks.push_back(g99);
  MillSimulation simulation(program, {.Font = &strokes, .MaxBlocks = 100});
  simulation.Run();
  return 0;
}
