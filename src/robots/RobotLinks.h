// A robot window's three links to other programs, over the link of the
// program (its topic the robot's `Link.Topic`): link 0 "Grid data from Teska"
// sends the program lines of the Transmit rows, link 1 "Grid data to Teska" is
// opened to be told of changes (which do nothing), and link 2 "Now data from
// Teska" sends the arm's latest position counts. A text goes out only when it
// differs (ignoring case) from the one last sent on its link.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "core/LinkTransport.h"

namespace teska::core {
class Prompts;
struct LinkSettings;
}  // namespace teska::core

namespace teska::robots {

class RobotProgramEditor;

class RobotLinks {
 public:
  static constexpr int kLinks = 3;
  // transport: this window's own link (null: no link in this program).
  RobotLinks(RobotProgramEditor& robot, std::unique_ptr<core::LinkTransport> transport,
             core::Prompts* prompts);
  ~RobotLinks();

  // Opens links 0, 1 and 2 again with the robot's link settings: after a load,
  // on going online, after the link options.
  void OpenAll();
  // Another link in place of this one (the program's broker changed): the
  // links are closed, and opened again on it.
  void SetTransport(std::unique_ptr<core::LinkTransport> transport);
  // Link 0: the Transmit rows, when their text changed.
  void ServiceGrid();
  // Link 2: the arm's position, when it changed.
  void ServiceNow();

  // The texts the links would send now.
  std::string GridText() const;
  std::string NowText() const;
  // The text last sent on link k (its text box).
  const std::string& Sent(int k) const { return m_sent.at(static_cast<std::size_t>(k)); }
  bool IsOpen(int k) const { return m_open.at(static_cast<std::size_t>(k)); }

 private:
  core::LinkSettings* Settings() const;
  bool Open(int k, bool& quiet);
  void Service(int k);
  // Retry (true) or Cancel, which switches link k off.
  bool AskAfterFailure(int k, bool& quiet);

  RobotProgramEditor& m_robot;
  std::unique_ptr<core::LinkTransport> m_transport;
  core::Prompts* m_prompts;
  std::array<std::string, kLinks> m_sent;
  std::array<bool, kLinks> m_open{};
  bool m_saidOff = false;
};

// "DDE message (Grid data from Teska) failed" … for link k.
std::string RobotLinkFailure(int k, const std::string& topic, const std::string& item);
inline constexpr std::string_view kRobotLinkOff =
    "The robot's links are off: no link is set up for this program";

}  // namespace teska::robots
