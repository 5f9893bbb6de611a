/*
 * Keeps counters and flags 1..16 in step with another program: direction 0 pokes this program's
 * status text out and direction 1 takes the other's text in. After OpenAll or Open, Beat pumps the
 * transport and pokes the status whenever its text differs from m_sent, while the transport's
 * Changed callback feeds Incoming. A failed open or poke shows a Retry or Cancel box, and Cancel
 * sets that direction's Linked entry to 0.
 */
#include "session/StatusLink.h"

#include <algorithm>

#include "core/Prompts.h"
#include "core/Workcell.h"
#include "language/RunTables.h"

namespace teska::session {

namespace {

constexpr int kPublished = 16;

const std::string& ItemOf(const core::LinkSettings& s, int k) { return s.Items[static_cast<std::size_t>(k)]; }

}  // namespace

std::string StatusText(const language::RunTables& tables) {
  std::string out;
  for (int n = 1; n <= kPublished; ++n) {
    if (n > 1) out += '\t';
    out += std::to_string(tables.Counters[static_cast<std::size_t>(n)].Value);
  }
  out += '\r';
  for (int n = 1; n <= kPublished; ++n) {
    if (n > 1) out += '\t';
    out += tables.Flags[static_cast<std::size_t>(n)].Value != 0 ? "-1" : "0";
  }
  return out;
}

// For "5\t\t-3\r-1\t0", counters 1, 2 and 3 become 5, 0 and -3, flag 1 is set and flag 2 is reset:
// the empty field between the tabs stores 0, and the carriage return restarts the numbering at 1
// for flags.
void ApplyStatusText(std::string_view text, language::RunTables& tables) {
  bool flags = false;
  int n = 1;
  std::string number;
  // A tab stores what was collected (nothing counts as 0); a carriage return
  // and the end of the text store a number only when one was collected.
  const auto store = [&](bool always) {
    if (number.empty() && !always) return;
    // The digits that came, with the sign in front if there was one.
    const bool negative = !number.empty() && number.front() == '-';
    long long value = 0;
    for (const char c : number) {
      if (c < '0' || c > '9') continue;
      // Digits accumulate with a cap of 1000000, so a long run of digits cannot overflow; the
      // later clamp then takes, for example, 40000 to 32767.
      value = std::min<long long>(value * 10 + (c - '0'), 1000000);
    }
    number.clear();
    // Positions 99 and above are counted but not stored, and so are positions past the table
    // sizes.
    if (n < 99) {
      if (negative) value = -value;
      if (flags) {
        if (n <= language::kFlagCount) tables.SetFlag(n, value != 0);
      } else if (n <= language::kCounterCount) {
        tables.SetCounter(n, static_cast<std::int16_t>(std::clamp<long long>(value, -32768, 32767)));
      }
    }
    ++n;
  };
  for (const char c : text) {
    if ((c >= '0' && c <= '9') || c == '-') {
      number += c;
    } else if (c == '\t') {
      store(true);
    } else if (c == '\r') {
      store(false);
      flags = true;
      n = 1;
    }
  }
  store(false);
}

StatusLink::StatusLink(core::LinkSettings& settings, language::RunTables& tables,
                       StatusLinkTransport& transport, core::Prompts& prompts)
    : m_settings(settings), m_tables(tables), m_transport(&transport), m_prompts(prompts) {
  m_transport->Changed = [this](const std::string& text) { Incoming(text); };
}

void StatusLink::SetTransport(StatusLinkTransport& transport) {
  // Both directions close on the old transport, and its callback is detached so it no longer
  // reaches this object.
  for (int k = 0; k < 2; ++k) {
    m_transport->Close(k);
    m_open[k] = false;
  }
  m_transport->Changed = nullptr;
  m_transport = &transport;
  m_transport->Changed = [this](const std::string& text) { Incoming(text); };
  // Clearing m_sent makes the next beat resend the full status, and clearing m_saidOff lets the
  // no-link message show again.
  m_sent.clear();
  m_saidOff = false;
}

bool StatusLink::Publish(const std::string& topic, const std::string& item, const std::string& text) {
  // Nothing is sent while no direction is open or a failure box is up, and the transport's error
  // text is dropped.
  if (!IsOn() || m_asking) return false;
  std::string error;
  return m_transport->Poke(topic, item, text, error);
}

bool StatusLink::AskAfterFailure(int k, const std::string& error) {
  (void)error;
  // m_asking stays set while the box is modal, so Beat neither pumps nor pokes and Publish refuses
  // until the box is answered.
  m_asking = true;
  m_failure = std::string(kLinkFailed) + m_settings.Topic + "\r" + ItemOf(m_settings, k) + "\r";
  const core::Answer answer =
      m_prompts.MessageBox(m_failure, "TESKA", core::MsgButtons::RetryCancel, core::MsgIcon::Exclamation);
  m_asking = false;
  if (answer == core::Answer::Retry) return true;
  m_settings.Linked[static_cast<std::size_t>(k)] = 0;
  m_transport->Close(k);
  m_open[k] = false;
  return false;
}

void StatusLink::OpenAll() {
  Open(0);
  Open(1);
}

bool StatusLink::PokeStatus(const std::string& text) {
  for (;;) {
    std::string error;
    if (m_transport->Poke(m_settings.Topic, ItemOf(m_settings, 0), text, error)) {
      m_sent = text;
      return true;
    }
    if (!AskAfterFailure(0, error)) return false;
  }
}

void StatusLink::Open(int k) {
  m_transport->Close(k);
  m_open[k] = false;
  // Closing first makes reopening repeatable, and clearing m_sent for direction 0 makes the status
  // go out once the direction is open.
  if (k == 0) m_sent.clear();
  if (m_settings.Linked[static_cast<std::size_t>(k)] != 1) return;
  if (!m_transport->SetUp()) {
    // A linked direction with no link to open: said once.
    if (!m_saidOff) m_prompts.Message(kLinkOff);
    m_saidOff = true;
    return;
  }
  for (;;) {
    std::string error;
    if (m_transport->Open(k, m_settings.Topic, ItemOf(m_settings, k), error)) break;
    if (!AskAfterFailure(k, error)) return;
  }
  m_open[k] = true;
  if (k == 0) {
    PokeStatus(StatusText(m_tables));
    return;
  }
  std::string text, error;
  if (m_transport->Request(m_settings.Topic, ItemOf(m_settings, 1), text, error)) Incoming(text);
}

void StatusLink::Beat() {
  if (!m_asking) m_transport->Pump();
  // The failure box is answered before the next beat sends anything.
  if (m_asking || !m_open[0] || m_settings.Linked[0] != 1) return;
  const std::string text = StatusText(m_tables);
  if (text != m_sent) PokeStatus(text);
}

void StatusLink::Incoming(const std::string& text) {
  if (!m_open[1] || m_settings.Linked[1] != 1) return;
  ApplyStatusText(text, m_tables);
  if (StatusChanged) StatusChanged();
}

}  // namespace teska::session
