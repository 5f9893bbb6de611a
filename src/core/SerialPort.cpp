/*
 * Parses port settings of the form "speed,parity,data,stop" and supplies a SerialPorts whose ports
 * never open. ParseSerialSettings splits the text on commas and checks each field into a local
 * SerialSettings. It copies the result to the caller only when all four fields pass.
 */
#include "core/SerialPort.h"

#include <charconv>
#include <vector>

namespace teska::core {

namespace {

// Only spaces are trimmed, and empty fields stay as empty parts: "9600,,8,1" gives four parts, and
// the empty second one then fails the one-character check.
std::vector<std::string_view> Split(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    std::string_view part =
        text.substr(start, comma == std::string_view::npos ? text.size() - start : comma - start);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    parts.push_back(part);
    if (comma == std::string_view::npos) return parts;
    start = comma + 1;
  }
}

// Open fails with a message that names the port number the port was created for; Write and Read
// fail with "Port not open".
class AbsentPort : public SerialPort {
 public:
  explicit AbsentPort(int port) : m_port(port) {}
  bool Open(const SerialSettings&, std::string& error) override {
    error = "There is no serial port " + std::to_string(m_port) + " in this program";
    return false;
  }
  void Close() override {}
  bool IsOpen() const override { return false; }
  bool Write(std::string_view, std::string& error) override {
    error = "Port not open";
    return false;
  }
  bool Read(std::string&, std::string& error) override {
    error = "Port not open";
    return false;
  }

 private:
  int m_port;
};

}  // namespace

bool ParseSerialSettings(std::string_view text, SerialSettings& settings, std::string& error) {
  const std::vector<std::string_view> parts = Split(text);
  SerialSettings s;
  const auto number = [](std::string_view p, int& out) {
    const auto [ptr, ec] = std::from_chars(p.data(), p.data() + p.size(), out);
    // The whole field must parse: "8x" and "" fail, and from_chars refuses a leading '+'. A "-5"
    // does parse, and the range checks then reject it.
    return ec == std::errc() && ptr == p.data() + p.size();
  };
  if (parts.size() != 4 || !number(parts[0], s.Baud) || s.Baud <= 0 || parts[1].size() != 1 ||
      !number(parts[2], s.DataBits) || s.DataBits < 5 || s.DataBits > 8) {
    error = "Invalid port settings " + std::string(text);
    return false;
  }
  // Clearing bit 0x20 turns ASCII lower-case letters into upper case, so "e" is accepted as 'E'.
  const char parity = static_cast<char>(parts[1][0] & ~0x20);
  if (parity != 'N' && parity != 'E' && parity != 'O' && parity != 'M' && parity != 'S') {
    error = "Invalid port settings " + std::string(text);
    return false;
  }
  s.Parity = parity;
  // Stop bits are compared as text, so "1.0" and "2.0" are refused.
  if (parts[3] == "1") {
    s.StopBits = 1;
  } else if (parts[3] == "1.5") {
    s.StopBits = 1.5;
  } else if (parts[3] == "2") {
    s.StopBits = 2;
  } else {
    error = "Invalid port settings " + std::string(text);
    return false;
  }
  // On any failure, settings keeps its old value.
  settings = s;
  return true;
}

// Never returns null: every port number, including one outside 1..4, gets a port that refuses to
// open.
std::unique_ptr<SerialPort> NoSerialPorts::Create(int port) { return std::make_unique<AbsentPort>(port); }

}  // namespace teska::core
