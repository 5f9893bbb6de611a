/*
 * Reads and writes the broker settings kept in teska.ini's [Link] section and maps a project topic
 * and item to an MQTT topic name. When built with the mosquitto library, it also implements the
 * status link transport over a mosquitto client. The client connects lazily on the first Open,
 * Poke or Request. Every message that arrives is cached by topic name, so repeated requests are
 * answered from the cache. Only the topic subscribed through Open's incoming direction fires
 * Changed, and Pump keeps the connection serviced between calls.
 */
#include "session/MqttLink.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>

#include "core/Errors.h"
#include "core/IniFile.h"

#ifdef TESKA_HAVE_MOSQUITTO
#include <mosquitto.h>
#endif

namespace teska::session {

MqttSettings ReadMqttSettings(const core::IniFile& ini) {
  MqttSettings s;
  s.Host = ini.ReadText("Link", "Host", "");
  const std::string port = ini.ReadText("Link", "Port", "1883");
  try {
    // std::stoi reads leading digits, so "1884x" gives 1884. Text with no number, or one out of
    // int range, throws, and 1883 is kept.
    s.Port = std::stoi(port);
  } catch (...) {
    s.Port = 1883;
  }
  s.Prefix = ini.ReadText("Link", "Prefix", "teska");
  s.User = ini.ReadText("Link", "User", "");
  s.Password = ini.ReadText("Link", "Password", "");
  return s;
}

void WriteMqttSettings(core::IniFile& ini, const MqttSettings& settings) {
  ini.WriteText("Link", "Host", settings.Host);
  ini.WriteText("Link", "Port", std::to_string(settings.Port));
  ini.WriteText("Link", "Prefix", settings.Prefix);
  ini.WriteText("Link", "User", settings.User);
  ini.WriteText("Link", "Password", settings.Password);
  // Without a password, the file's permissions stay as they are.
  if (settings.Password.empty()) return;
  std::error_code ec;
  // Replace sets exactly owner read and write, dropping any group and other access.
  std::filesystem::permissions(ini.Path(),
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::replace, ec);
  if (ec) throw core::IoError("Unable to protect " + ini.Path().string() + ": " + ec.message());
}

std::string MqttTopic(const std::string& prefix, const std::string& topic, const std::string& item) {
  std::string app = topic;
  std::string sheet;
  // Only the first bar splits: "Excel|Sheet1|x" gives app "Excel" and sheet "Sheet1|x".
  if (const std::size_t bar = topic.find('|'); bar != std::string::npos) {
    app = topic.substr(0, bar);
    sheet = topic.substr(bar + 1);
  }
  // The wildcard and separator characters of MQTT stay out of the names.
  const auto clean = [](std::string s) {
    for (char& c : s) {
      if (c == '/' || c == '+' || c == '#') c = '_';
    }
    return s;
  };
  // Prefix "teska", topic "Excel|Sheet1" and item "R2C1" give "teska/Excel/Sheet1/R2C1"; a topic
  // without a bar gives "teska/Excel/R2C1".
  std::string out = clean(prefix) + "/" + clean(app);
  if (!sheet.empty()) out += "/" + clean(sheet);
  return out + "/" + clean(item);
}

#ifdef TESKA_HAVE_MOSQUITTO

namespace {

class MqttLink : public StatusLinkTransport {
 public:
  explicit MqttLink(MqttSettings settings) : m_settings(std::move(settings)) {
    // The static local runs the library set-up once per process, when the first link is made.
    static const int initialised = mosquitto_lib_init();
    (void)initialised;
    // A null id with a clean session lets the library choose the client id; this object is the
    // user data the message callback receives.
    m_client = mosquitto_new(nullptr, true, this);
    // A client that could not be made is reported by Connect when the link is first used.
    if (m_client == nullptr) return;
    if (!m_settings.User.empty())
      mosquitto_username_pw_set(m_client, m_settings.User.c_str(), m_settings.Password.c_str());
    mosquitto_message_callback_set(m_client, [](mosquitto*, void* self, const mosquitto_message* message) {
      static_cast<MqttLink*>(self)->Arrived(message);
    });
  }
  ~MqttLink() override {
    if (m_client == nullptr) return;
    if (m_connected) mosquitto_disconnect(m_client);
    mosquitto_destroy(m_client);
  }

  bool Open(int k, const std::string& topic, const std::string& item, std::string& error) override {
    if (!Connect(error)) return false;
    const std::string name = MqttTopic(m_settings.Prefix, topic, item);
    // Direction 1 subscribes at QoS 1 and records the topic whose arrivals fire Changed; other
    // directions only need the connection.
    if (k == 1) {
      const int rc = mosquitto_subscribe(m_client, nullptr, name.c_str(), 1);
      if (rc != MOSQ_ERR_SUCCESS) return Failed(rc, error);
      m_incoming = name;
    }
    return true;
  }
  void Close(int k) override {
    // Unsubscribing needs a live connection; the recorded topic is cleared either way.
    if (k == 1 && !m_incoming.empty() && m_connected)
      mosquitto_unsubscribe(m_client, nullptr, m_incoming.c_str());
    if (k == 1) m_incoming.clear();
  }
  bool Poke(const std::string& topic, const std::string& item, const std::string& text,
            std::string& error) override {
    if (!Connect(error)) return false;
    const std::string name = MqttTopic(m_settings.Prefix, topic, item);
    // The message is sent at QoS 1 and retained, so a later subscriber, Request included, receives
    // the last value.
    const int rc = mosquitto_publish(m_client, nullptr, name.c_str(), static_cast<int>(text.size()),
                                     text.data(), 1, true);
    if (rc != MOSQ_ERR_SUCCESS) return Failed(rc, error);
    // Gives the client up to 100 ms to send the publish before returning.
    return Run(100, error);
  }
  bool Request(const std::string& topic, const std::string& item, std::string& text,
               std::string& error) override {
    if (!Connect(error)) return false;
    const std::string name = MqttTopic(m_settings.Prefix, topic, item);
    // The retained value comes with the subscription.
    if (m_values.find(name) == m_values.end()) {
      const int rc = mosquitto_subscribe(m_client, nullptr, name.c_str(), 1);
      if (rc != MOSQ_ERR_SUCCESS) return Failed(rc, error);
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
      // Polls in 20 ms turns for up to 500 ms. When nothing arrives, text comes back empty and the
      // call still succeeds.
      while (m_values.find(name) == m_values.end() && std::chrono::steady_clock::now() < until) {
        if (!Run(20, error)) return false;
      }
    }
    const auto found = m_values.find(name);
    text = found == m_values.end() ? std::string() : found->second;
    return true;
  }
  void Pump() override {
    if (m_client == nullptr || !m_connected) return;
    const int rc = mosquitto_loop(m_client, 0, 1);
    // A zero timeout means a pump never blocks. A lost connection is reconnected here, because
    // m_connected stays true.
    if (rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_CONN_LOST) mosquitto_reconnect(m_client);
  }

 private:
  static bool Failed(int rc, std::string& error) {
    // MOSQ_ERR_ERRNO means the failure's cause is in errno.
    error = rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc);
    return false;
  }
  bool Connect(std::string& error) {
    if (m_client == nullptr) return (error = "The MQTT client cannot be made", false);
    if (m_connected) return true;
    // The keepalive is 30 seconds.
    const int rc = mosquitto_connect(m_client, m_settings.Host.c_str(), m_settings.Port, 30);
    if (rc != MOSQ_ERR_SUCCESS) return Failed(rc, error);
    // Set before Run, so a failure inside Run clears it again and the next call connects afresh.
    m_connected = true;
    return Run(100, error);
  }
  // Lets the client talk to the broker for about ms milliseconds.
  bool Run(int ms, std::string& error) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Makes at least one loop turn, then more while the client still has data to write and time
    // remains.
    do {
      const int rc = mosquitto_loop(m_client, 10, 1);
      if (rc != MOSQ_ERR_SUCCESS) {
        // Any loop error marks the link down, so the next Connect calls mosquitto_connect again.
        m_connected = false;
        return Failed(rc, error);
      }
    } while (std::chrono::steady_clock::now() < until && mosquitto_want_write(m_client));
    return true;
  }
  void Arrived(const mosquitto_message* message) {
    std::string text(static_cast<const char*>(message->payload),
                     static_cast<std::size_t>(message->payloadlen));
    // Every arrival is cached under its topic, replacing the previous value.
    m_values[message->topic] = text;
    if (message->topic == m_incoming && Changed) Changed(text);
  }

  MqttSettings m_settings;
  mosquitto* m_client = nullptr;
  bool m_connected = false;
  std::string m_incoming;
  std::map<std::string, std::string> m_values;
};

}  // namespace

std::unique_ptr<StatusLinkTransport> MakeStatusLinkTransport(const MqttSettings& settings) {
  // With no broker named, the link that is not set up is returned.
  if (settings.Host.empty()) return std::make_unique<NoStatusLink>();
  return std::make_unique<MqttLink>(settings);
}

#else

std::unique_ptr<StatusLinkTransport> MakeStatusLinkTransport(const MqttSettings&) {
  return std::make_unique<NoStatusLink>();
}

#endif

}  // namespace teska::session
