// The serial ports 1..4 of the RS232 statements, as the program around the
// run offers them: the desktop opens the devices teska.ini names for them.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace teska::core {

// "9600,N,8,1": speed, parity (N, E, O, M, S), data bits (5..8), stop bits
// (1, 1.5, 2).
struct SerialSettings {
  int Baud = 9600;
  char Parity = 'N';
  int DataBits = 8;
  double StopBits = 1;
};
// False with the reason when the text is not such settings.
bool ParseSerialSettings(std::string_view text, SerialSettings& settings, std::string& error);

class SerialPort {
 public:
  virtual ~SerialPort() = default;
  virtual bool Open(const SerialSettings& settings, std::string& error) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  virtual bool Write(std::string_view bytes, std::string& error) = 0;
  // Appends the bytes that have arrived since the last read; false with the
  // reason when the port fails.
  virtual bool Read(std::string& bytes, std::string& error) = 0;
};

class SerialPorts {
 public:
  virtual ~SerialPorts() = default;
  // Port n (1..4), closed; null when there is none.
  virtual std::unique_ptr<SerialPort> Create(int port) = 0;
};

// A program without serial ports: every port fails to open and says so.
class NoSerialPorts : public SerialPorts {
 public:
  std::unique_ptr<SerialPort> Create(int port) override;
};

}  // namespace teska::core
