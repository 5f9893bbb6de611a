/*
 * Keeps the robot window's three links on one transport and pushes text out on links 0 and 2. Open
 * closes a link, clears its last-sent text, and reopens it only when the robot record's Linked
 * entry for it is 1; a successful open of link 0 or 2 sends at once. Service builds the link's
 * text and pokes it only when it differs, ignoring case, from what was last sent. A failed open
 * asks Retry or Cancel; Cancel switches that link off and, through the shared quiet flag, silences
 * the rest of the same OpenAll pass.
 */
#include "robots/RobotLinks.h"

#include <algorithm>
#include <cctype>

#include "core/Prompts.h"
#include "core/Workcell.h"
#include "robots/RobotColumns.h"
#include "robots/RobotProgramEditor.h"

namespace teska::robots {

namespace {

// Indexed by link number for the failure message; at() throws for a k outside 0..2.
constexpr std::array<std::string_view, RobotLinks::kLinks> kLinkNames = {
    "Grid data from Teska", "Grid data to Teska", "Now data to Teska"};

// Lengths are compared first, so texts of different size differ without a character check; "Ab\t"
// and "aB\t" count as equal, so no poke follows.
bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The link's direction on the transport: link 1 is told of changes, the
// others send.
int Direction(int k) { return k == 1 ? 1 : 0; }

}  // namespace

// The parts are separated by carriage returns, and the text ends with the topic and item, each
// followed by "\r".
std::string RobotLinkFailure(int k, const std::string& topic, const std::string& item) {
  return "DDE message (" + std::string(kLinkNames.at(static_cast<std::size_t>(k))) +
         ") failed\rCheck linked program is running\r\r" + topic + "\r" + item + "\r";
}

RobotLinks::RobotLinks(RobotProgramEditor& robot, std::unique_ptr<core::LinkTransport> transport,
                       core::Prompts* prompts)
    : m_robot(robot), m_transport(std::move(transport)), m_prompts(prompts) {
  // What link 1 is told has no use.
  if (m_transport) m_transport->Changed = [](const std::string&) {};
}

RobotLinks::~RobotLinks() = default;

// Open links are closed on the old transport before it is replaced; the cleared texts make the
// first text on the new one always differ, and m_saidOff is reset so a missing link is reported
// again.
void RobotLinks::SetTransport(std::unique_ptr<core::LinkTransport> transport) {
  for (int k = 0; k < kLinks; ++k) {
    if (m_transport && m_open[static_cast<std::size_t>(k)]) m_transport->Close(Direction(k));
    m_open[static_cast<std::size_t>(k)] = false;
    m_sent[static_cast<std::size_t>(k)].clear();
  }
  m_transport = std::move(transport);
  if (m_transport) m_transport->Changed = [](const std::string&) {};
  m_saidOff = false;
  OpenAll();
}

// The settings live in the robot's device record; with no record every caller does nothing.
core::LinkSettings* RobotLinks::Settings() const {
  core::DeviceRecord* record = m_robot.Record();
  return record ? &record->Link : nullptr;
}

void RobotLinks::OpenAll() {
  // A failure cancelled during this opening keeps the later ones quiet.
  bool quiet = false;
  for (int k = 0; k < kLinks; ++k) Open(k, quiet);
}

// Without prompts, without settings or once quiet, it acts as Cancel: Linked[k] becomes 0, so
// later opens skip link k until its settings change.
bool RobotLinks::AskAfterFailure(int k, bool& quiet) {
  core::LinkSettings* settings = Settings();
  if (!quiet && m_prompts && settings) {
    const std::string text =
        RobotLinkFailure(k, settings->Topic, settings->Items[static_cast<std::size_t>(k)]);
    if (m_prompts->MessageBox(text, "TESKA", core::MsgButtons::RetryCancel, core::MsgIcon::Exclamation) ==
        core::Answer::Retry)
      return true;
  }
  quiet = true;
  if (settings) settings->Linked[static_cast<std::size_t>(k)] = 0;
  return false;
}

// Returns true only when link k ends up open; it is always closed first, so reopening never stacks
// two opens.
bool RobotLinks::Open(int k, bool& quiet) {
  const auto i = static_cast<std::size_t>(k);
  if (m_transport && m_open[i]) m_transport->Close(Direction(k));
  m_open[i] = false;
  m_sent[i].clear();
  core::LinkSettings* settings = Settings();
  if (!settings || settings->Linked[i] != 1) return false;
  if (!m_transport || !m_transport->SetUp()) {
    // The "links are off" message is given once per transport, however many links ask.
    if (!m_saidOff && m_prompts) m_prompts->Message(kRobotLinkOff);
    m_saidOff = true;
    return false;
  }
  // The open is repeated for as long as the user answers Retry.
  for (;;) {
    std::string error;
    if (m_transport->Open(Direction(k), settings->Topic, settings->Items[i], error)) break;
    if (!AskAfterFailure(k, quiet)) return false;
  }
  m_open[i] = true;
  // m_sent was just cleared, so this sends the current text unless that text is empty, which
  // equals the cleared one.
  if (k == 0) ServiceGrid();
  if (k == 2) ServiceNow();
  return true;
}

void RobotLinks::Service(int k) {
  const auto i = static_cast<std::size_t>(k);
  core::LinkSettings* settings = Settings();
  if (!settings || settings->Linked[i] != 1 || !m_open[i]) return;
  const std::string text = k == 0 ? GridText() : NowText();
  // m_sent is updated before the poke; if it fails, Open clears it again so the reopened link
  // resends.
  if (SameText(text, m_sent[i])) return;
  m_sent[i] = text;
  std::string error;
  if (m_transport->Poke(settings->Topic, settings->Items[i], text, error)) return;
  // A poke that fails opens the link again (with its message), which sends
  // the text once more.
  bool quiet = false;
  Open(k, quiet);
}

void RobotLinks::ServiceGrid() { Service(0); }

void RobotLinks::ServiceNow() { Service(2); }

std::string RobotLinks::GridText() const {
  const core::LinkSettings* settings = Settings();
  if (!settings) return {};
  // The Transmit rows, held to the lines there are.
  const int first = std::max(1, settings->FirstRow[0]);
  const int last = std::min(settings->LastRow[0], m_robot.LineCount());
  const bool speed = m_robot.Model() && IsOsprane(*m_robot.Model());
  std::string text;
  for (int n = first; n <= last; ++n) {
    const RobotLine& line = m_robot.Line(n);
    for (int c = 0; c < kValueColumns; ++c) {
      // Each line has nine tab-terminated fields and ends in CRLF; the ninth field (entry 8) is
      // filled only for an Osprane and is otherwise left empty.
      if (c < 8 || speed) text += std::to_string(line.values[static_cast<std::size_t>(c)]);
      text += '\t';
    }
    text += "\r\n";
  }
  return text;
}

std::string RobotLinks::NowText() const {
  const core::DeviceRecord* record = m_robot.Record();
  if (!record) return {};
  std::string text;
  // Every count, the last included, is followed by a tab.
  for (const std::int16_t count : record->AxisCounts) text += std::to_string(count) + '\t';
  return text;
}

}  // namespace teska::robots
