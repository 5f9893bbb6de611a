/*
 * Serial ports over QSerialPort. Each numbered port maps to a device name, and a private
 * QtSerialPort opens, configures, writes and polls that device. Failures come back as text in the
 * caller's string, and the port's error state is cleared so the next call starts clean.
 */
#include "platform/QtSerialPorts.h"

#include <QSerialPort>

namespace teska::platform {

namespace {

class QtSerialPort : public core::SerialPort {
 public:
  explicit QtSerialPort(const std::string& device) { m_port.setPortName(QString::fromStdString(device)); }

  // Reopening closes first, so new settings always apply to a fresh open. The port is opened
  // before its settings are applied, and it is closed again if any setting is refused.
  bool Open(const core::SerialSettings& s, std::string& error) override {
    if (m_port.isOpen()) m_port.close();
    if (!m_port.open(QIODevice::ReadWrite)) return Failed(error);
    QSerialPort::Parity parity = QSerialPort::NoParity;
    // Parity is given by a letter; any other letter means no parity.
    switch (s.Parity) {
      case 'E': parity = QSerialPort::EvenParity; break;
      case 'O': parity = QSerialPort::OddParity; break;
      case 'M': parity = QSerialPort::MarkParity; break;
      case 'S': parity = QSerialPort::SpaceParity; break;
      default: break;
    }
    // Only 2 and 1.5 are recognised; any other stop-bit value gives one stop bit.
    const QSerialPort::StopBits stop = s.StopBits == 2     ? QSerialPort::TwoStop
                                       : s.StopBits == 1.5 ? QSerialPort::OneAndHalfStop
                                                           : QSerialPort::OneStop;
    // The && chain stops at the first refused setting, so the reported error belongs to that
    // setting. Data bits are passed straight through as the bit count.
    const bool set = m_port.setBaudRate(s.Baud) && m_port.setParity(parity) &&
                     m_port.setDataBits(static_cast<QSerialPort::DataBits>(s.DataBits)) &&
                     m_port.setStopBits(stop) && m_port.setFlowControl(QSerialPort::NoFlowControl);
    if (!set) {
      Failed(error);
      m_port.close();
      return false;
    }
    return true;
  }
  void Close() override { m_port.close(); }
  bool IsOpen() const override { return m_port.isOpen(); }
  bool Write(std::string_view bytes, std::string& error) override {
    // The comma expression stores the message and then returns false.
    if (!m_port.isOpen()) return (error = "Operation valid only when the port is open", false);
    const qint64 n = m_port.write(bytes.data(), static_cast<qint64>(bytes.size()));
    // A short write counts as a failure. After a full write, it waits up to one second for the
    // bytes to go out and returns true whatever that wait gives.
    if (n != static_cast<qint64>(bytes.size())) return Failed(error);
    m_port.waitForBytesWritten(1000);
    return true;
  }
  bool Read(std::string& bytes, std::string& error) override {
    if (!m_port.isOpen()) return (error = "Operation valid only when the port is open", false);
    // Whatever the device has sent by now, without waiting for more.
    m_port.waitForReadyRead(0);
    const QByteArray data = m_port.readAll();
    // A timeout from the zero wait is normal when nothing has arrived, so it is not treated as an
    // error, and the error is cleared below.
    if (m_port.error() != QSerialPort::NoError && m_port.error() != QSerialPort::TimeoutError)
      return Failed(error);
    m_port.clearError();
    // Appends, so any bytes already in the caller's buffer are kept.
    bytes.append(data.constData(), static_cast<std::size_t>(data.size()));
    return true;
  }

 private:
  // Copies the port's error text into error, then clears the port's error so later calls do not
  // report it again.
  bool Failed(std::string& error) {
    error = m_port.errorString().toStdString();
    m_port.clearError();
    return false;
  }
  QSerialPort m_port;
};

}  // namespace

std::string QtSerialPorts::DeviceOf(int port) const {
  std::string device = m_deviceOf ? m_deviceOf(port) : std::string();
  // When m_deviceOf is not set or gives an empty name, port n maps to /dev/ttyS(n-1), so port 1 is
  // /dev/ttyS0.
  return device.empty() ? "/dev/ttyS" + std::to_string(port - 1) : device;
}

// Each call makes a new, unopened port object for the device; the objects share nothing.
std::unique_ptr<core::SerialPort> QtSerialPorts::Create(int port) {
  return std::make_unique<QtSerialPort>(DeviceOf(port));
}

}  // namespace teska::platform
