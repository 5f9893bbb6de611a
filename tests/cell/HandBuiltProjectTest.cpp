// A project file put together byte by byte from the file layouts: it reads,
// writes back byte-identical, and teska-cli describes it.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "cell/ProjectFiles.h"
#include "core/Workcell.h"
#include "language/SubroutineEditor.h"
#include "session/DomainWindows.h"
#include "support/TempFolder.h"

using namespace teska;
using core::Bytes;

namespace {

// Little-endian pieces of a file.
struct Builder {
  Bytes b;
  void I16(int v) {
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
    b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  }
  void I32(std::int64_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
  }
  void F32(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    I32(u);
  }
  void Text(const std::string& s) {
    I16(static_cast<int>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
  }
  void Raw(const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
  void Link() {  // an empty link: topic, three items, Linked, FirstRow, LastRow
    for (int i = 0; i < 4; ++i) Text("");
    for (int i = 0; i < 4; ++i) I16(0);
    for (int i = 0; i < 4; ++i) I32(0);
  }
  void Record(int kind, int entry, int free, int teach, int address, const std::string& name) {
    I16(kind);
    I16(entry);
    I16(free);
    I16(teach);
    for (int i = 0; i < 9; ++i) F32(kind ? 1.0F : 0.0F);
    for (int i = 0; i < 27; ++i) I16(0);
    I16(address);
    Text(name);
    Text("");
    Link();
  }
  void Placement(int l, int t, int w, int h) {
    I16(l);
    I16(t);
    I16(w);
    I16(h);
  }
};

// A cell with one expander (it has no program section) on USB device 3, a
// digital sensor on its input 5, and Main holding "SET FLAG 7".
Bytes HandBuiltProject() {
  Builder f;
  f.Raw("TSK");
  f.I16(4895);
  for (int slot = 0; slot < 29; ++slot) f.I32(slot == 21 ? 0xFF0000 : 0);  // colours
  f.Text("DejaVu Sans");
  f.I16(-1);
  f.I16(0);
  f.F32(10.0F);
  for (int i = 0; i < 5; ++i) f.I16(0);  // options 0..4: no extra placements
  f.Link();
  f.I16(0);  // devices: highest index 0
  f.I16(11);
  f.I16(0);
  f.Text("EXPANDER");
  f.I16(2);
  f.I16(0);
  f.I16(0);
  f.I16(0);
  f.I16(0);  // robots: one free slot
  f.Record(0, 0, -1, 0, 0, "");
  f.I16(0);  // CNC machines: one free slot
  f.Record(0, 0, -1, 0, 0, "");
  f.I16(0);  // expanders: the one in use
  f.Record(11, 0, 0, 0, 2, "EXPANDER");
  f.I16(1);  // sub-devices: a free slot, then the sensor
  for (int i = 0; i < 13; ++i) f.I16(0);
  f.I16(6);
  f.I16(1);
  for (int i = 0; i < 5; ++i) f.I16(0);
  f.I16(4);
  for (int i = 0; i < 5; ++i) f.I16(0);
  f.Placement(1, 1, 68, 48);              // cell definition window
  f.Placement(2, 3, 40, 30);              // the expander's window
  f.I16(0);                               // subroutines: highest index 0
  f.I16(-1);                              // InUse
  for (int i = 0; i < 18; ++i) f.I16(0);  // RunState, CallDepth, ReturnLines
  f.I32(0);                               // WaitUntil
  f.I16(0);                               // Phase
  f.Text("Main");
  f.I16(2);  // lines: "SET FLAG 7" and the trailing empty row
  f.Text("");
  f.Text("SET FLAG 7");
  f.I16(29);
  f.Text("7");
  for (int i = 0; i < 4; ++i) f.Text("");
  f.I16(9999);
  for (int i = 0; i < 7; ++i) f.Text("");
  f.I16(0);
  f.I16(9999);
  f.Placement(1, 51, 68, 48);  // Main's window
  return f.b;
}

}  // namespace

TEST(HandBuiltProjectTest, ReadsWritesBackIdenticallyAndTheCommandLineToolDescribesIt) {
  const Bytes file = HandBuiltProject();
  core::Workcell cell({}, session::DomainWindowFactory());
  cell.Options[core::option::kUseProjectColours] = -1;  // the file's colours are taken
  cell::ProjectFiles::ReadProjectBytes(cell, file, "hand.tsk");
  EXPECT_EQ(cell.CheckInvariants(), "");
  EXPECT_EQ(cell.Devices[0].Name, "EXPANDER");
  EXPECT_EQ(cell.ConnectionText(1, 0, " Digital Input"), "EXPANDER Digital Input 5");
  auto& main = dynamic_cast<language::SubroutineEditor&>(*cell.SubroutineWindows[0]);
  EXPECT_EQ(language::StmtOf(main.Line(1)), language::Stmt::SetFlag);
  EXPECT_EQ(cell.ExpanderWindows[0]->SavedPlacement, (std::array<std::int16_t, 4>{2, 3, 40, 30}));
  const Bytes written = cell::ProjectFiles::WriteProjectBytes(cell);
  ASSERT_EQ(written.size(), file.size());
  for (std::size_t i = 0; i < file.size(); ++i)
    ASSERT_EQ(written[i], file[i]) << "first difference at byte " << i;

  const teska::testing::TempFolder folder;
  const auto path = folder.File("hand-built.tsk");
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  std::string output;
  if (FILE* pipe = ::popen((std::string(TESKA_CLI) + " info '" + path.string() + "'").c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    EXPECT_EQ(::pclose(pipe), 0);
  }
  EXPECT_NE(output.find("&1 EXPANDER"), std::string::npos) << output;
  EXPECT_NE(output.find("Digital Sensor 1  Output to EXPANDER Digital Input 5"), std::string::npos) << output;
  EXPECT_NE(output.find("SET FLAG 7"), std::string::npos) << output;
}
