// The status link: counters and flags 1..16 published to another program and
// set from it, over a link of topics and items (the program around the run
// provides the link itself). The outgoing direction is served by the service
// window's 250 ms beat.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/LinkTransport.h"

namespace teska::core {
class Prompts;
struct LinkSettings;
}  // namespace teska::core
namespace teska::language {
struct RunTables;
}

namespace teska::session {

// Counters 1..16 separated by tabs, a carriage return, flags 1..16 (-1 set,
// 0 reset) separated by tabs.
std::string StatusText(const language::RunTables& tables);
// Sets counters (before the carriage return) and flags (after it) from an
// incoming status text, number by number; other characters are skipped,
// numbers 99 and above ignored, counters held to the 16-bit range.
void ApplyStatusText(std::string_view text, language::RunTables& tables);

using StatusLinkTransport = core::LinkTransport;

// No link set up in this program.
class NoStatusLink : public StatusLinkTransport {
 public:
  bool SetUp() const override { return false; }
  bool Open(int, const std::string&, const std::string&, std::string& error) override {
    error = "No link is set up";
    return false;
  }
  void Close(int) override {}
  bool Poke(const std::string&, const std::string&, const std::string&, std::string& error) override {
    error = "No link is set up";
    return false;
  }
  bool Request(const std::string&, const std::string&, std::string&, std::string& error) override {
    error = "No link is set up";
    return false;
  }
};

class StatusLink {
 public:
  StatusLink(core::LinkSettings& settings, language::RunTables& tables, StatusLinkTransport& transport,
             core::Prompts& prompts);

  // "InitLink": opens both directions that are linked.
  void OpenAll();
  void Open(int k);
  // The service window's beat: the status goes out when it has changed.
  void Beat();
  // The incoming item changed.
  void Incoming(const std::string& text);
  // Another link in place of this one (new broker settings): both directions
  // are closed and must be opened again.
  void SetTransport(StatusLinkTransport& transport);
  // True while a direction is open on the link.
  bool IsOn() const { return m_open[0] || m_open[1]; }
  // Publishes a text on the link while it is on; a failure is left to the
  // status beat to report. False when nothing was sent.
  bool Publish(const std::string& topic, const std::string& item, const std::string& text);
  // The text of the last failure box, empty while none was shown.
  const std::string& Failure() const { return m_failure; }
  // After counters and flags changed from outside: their status rows.
  std::function<void()> StatusChanged;

 private:
  // Retry or Cancel (which switches direction k off); true for Retry.
  bool AskAfterFailure(int k, const std::string& error);
  bool PokeStatus(const std::string& text);

  core::LinkSettings& m_settings;
  language::RunTables& m_tables;
  StatusLinkTransport* m_transport;
  core::Prompts& m_prompts;
  std::string m_sent;  // the outgoing text box
  bool m_asking = false;
  bool m_open[2] = {false, false};
  bool m_saidOff = false;
  std::string m_failure;
};

inline constexpr std::string_view kLinkFailed = "DDE message failed\rCheck linked program is running\r\r";
inline constexpr std::string_view kLinkOff = "The status link is off: no link is set up for this program";

}  // namespace teska::session
