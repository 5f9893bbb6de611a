// The status link over MQTT: a project's topic "app|topic" and an item are
// the MQTT topic <prefix>/<app>/<topic>/<item>; a poke publishes the text
// retained at QoS 1, an incoming direction subscribes, and a request reads
// the retained value. Broker, port, prefix and credentials are teska.ini's
// [Link] (the password is never logged).
#pragma once

#include <memory>
#include <string>

#include "session/StatusLink.h"

namespace teska::core {
class IniFile;
}

namespace teska::session {

struct MqttSettings {
  std::string Host;  // empty: no link set up
  int Port = 1883;
  std::string Prefix = "teska";
  std::string User;
  std::string Password;
};

MqttSettings ReadMqttSettings(const core::IniFile& ini);
// Writes the settings to [Link]. A file that holds a password is made readable
// by its owner only. Throws core::IoError when the file cannot be written.
void WriteMqttSettings(core::IniFile& ini, const MqttSettings& settings);
// <prefix>/<app>/<topic>/<item> of a project's "app|topic" and an item.
std::string MqttTopic(const std::string& prefix, const std::string& topic, const std::string& item);

// The link of the settings: MQTT when a broker is named (and the program has
// the MQTT library), else the link that is not set up.
std::unique_ptr<StatusLinkTransport> MakeStatusLinkTransport(const MqttSettings& settings);

}  // namespace teska::session
