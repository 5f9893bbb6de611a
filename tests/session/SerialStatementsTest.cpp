// The RS232 statements through the session: the serial text encoding, a port
// used before it is configured, writing, and "If Rs232 port" waiting, taking a
// matching reply, keeping another, and gathering a reply that comes in two
// pieces.
#include "session/SerialStatements.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "session/SessionFixture.h"

using namespace teska;
using language::Stmt;
using teska::testing::Line;

namespace {

// Ports whose devices are strings: what was written, and what arrives next.
struct FakeWire {
  std::string Written;
  std::deque<std::string> Arriving;  // one piece per read
  bool Open = false;
  std::string Settings;
};

class FakePort : public core::SerialPort {
 public:
  explicit FakePort(FakeWire& wire) : m_wire(wire) {}
  bool Open(const core::SerialSettings& s, std::string&) override {
    m_wire.Open = true;
    m_wire.Settings = std::to_string(s.Baud) + s.Parity + std::to_string(s.DataBits);
    return true;
  }
  void Close() override { m_wire.Open = false; }
  bool IsOpen() const override { return m_wire.Open; }
  bool Write(std::string_view bytes, std::string& error) override {
    if (!m_wire.Open) return (error = "Operation valid only when the port is open", false);
    m_wire.Written += bytes;
    return true;
  }
  bool Read(std::string& bytes, std::string&) override {
    if (!m_wire.Arriving.empty()) {
      bytes += m_wire.Arriving.front();
      m_wire.Arriving.pop_front();
    }
    return true;
  }

 private:
  FakeWire& m_wire;
};

class FakePorts : public core::SerialPorts {
 public:
  std::unique_ptr<core::SerialPort> Create(int port) override {
    return std::make_unique<FakePort>(Wires[port]);
  }
  std::map<int, FakeWire> Wires;
};

language::StatementLine Labelled(std::string label, language::StatementLine line) {
  line.Label = std::move(label);
  return line;
}

class SerialStatementsTest : public teska::testing::SessionTest {
 protected:
  SerialStatementsTest() { m_serial = &ports; }
  FakePorts ports;
};

}  // namespace

TEST(SerialTextTest, QuotesDigitsAndSeparators) {
  const std::pair<const char*, std::string> cases[] = {
      {"\"START\" 13 10", "START\r\n"},
      {"65,66", "AB"},
      {"\"a,b\"", "a,b"},
      {"300 65", "A"},
      {"\"OK\"4", "OK\x04"},
      {"", ""},
  };
  for (const auto& [field, text] : cases) EXPECT_EQ(session::DecodeSerialText(field), text) << field;
}

TEST_F(SerialStatementsTest, APortThatWasNeverConfiguredEndsTheRun) {
  Start("", hardware::UsbBackend::Absent);
  SetMain({Line(Stmt::WriteToRs232, {"2", "\"HELLO\""}, "Write to Rs232 port 2")});
  m_prompts.Expect("RS232 Port 2 is not configured");
  ASSERT_TRUE(Run().StartRun(false));
  TickUntilEnded();
  EXPECT_EQ(Run().LastFailure(), "RS232 Port 2 is not configured");
  EXPECT_TRUE(m_prompts.Done());
}

TEST_F(SerialStatementsTest, WritesAndRepliesThatMatchAreTakenOthersKept) {
  Start("", hardware::UsbBackend::Absent);
  SetMain({Line(Stmt::ConfigureRs232, {"2", "9600,N,8,1"}, "Configure Rs232 port 2"),
           Line(Stmt::WriteToRs232, {"2", "\"GO\" 13"}, "Write to Rs232 port 2"),
           Line(Stmt::IfRs232, {"2", "\"OK\"", "DONE"}, "If Rs232 port 2 = OK then goto DONE"),
           Line(Stmt::SetFlag, {"1"}, "Set Flag 1"),
           Labelled("DONE", Line(Stmt::SetFlag, {"2"}, "Set Flag 2"))});
  ASSERT_TRUE(Run().StartRun(false));
  for (int i = 0; i < 5; ++i) Run().Tick();
  FakeWire& wire = ports.Wires[2];
  EXPECT_EQ(wire.Settings, "9600N8");
  EXPECT_EQ(wire.Written, "GO\r");
  EXPECT_TRUE(Run().Running()) << "nothing has arrived: the If waits";
  // The reply comes in two pieces; it is taken whole.
  wire.Arriving = {"o", "k\x04"};
  TickUntilEnded();
  EXPECT_EQ(Run().Tables().Flags[1].Value, 0) << "the jump to DONE skipped Set Flag 1";
  EXPECT_EQ(Run().Tables().Flags[2].Value, -1);
  EXPECT_EQ(Run().Tables().SerialPorts[2].Received, "") << "a matching reply is taken";

  // A reply that does not match is kept and the If is false.
  wire.Arriving = {"NO\x04"};
  ASSERT_TRUE(Run().StartRun(false));
  TickUntilEnded();
  EXPECT_EQ(Run().Tables().Flags[1].Value, -1);
  EXPECT_EQ(Run().Tables().SerialPorts[2].Received, "NO");
}
