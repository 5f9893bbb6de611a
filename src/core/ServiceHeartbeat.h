// The hidden service window's heartbeat: every 250 ms the outgoing status link
// is served, then every participating panel or dialog has its tick switch
// flipped, and a participant ticks each time its switch turns on - once per
// 500 ms. The UI drives Tick() from a timer; tests drive it with a fake clock.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/Clock.h"

namespace teska::core {

class ServiceHeartbeat {
 public:
  static constexpr int kBeatMs = 250;
  using ParticipantId = int;

  explicit ServiceHeartbeat(const Clock& clock);

  // A panel or dialog takes part with its tick handler; owner identifies its
  // window (see Tick). A participant joined disabled receives nothing until it
  // is enabled.
  ParticipantId Join(const void* owner, std::function<void()> onTick, bool enabled = true);
  void Leave(ParticipantId id);
  void SetEnabled(ParticipantId id, bool enabled);
  bool Enabled(ParticipantId id) const;
  std::size_t ParticipantCount() const { return m_participants.size(); }

  // The outgoing status link, served first on every full beat.
  void SetStatusLink(std::function<void()> serve) { m_statusLink = std::move(serve); }

  // A window was opened or closed: a walk in progress stops for this beat, as
  // the set of windows it walks is no longer the one it started with.
  void WindowsChanged() { ++m_generation; }

  // Runs a beat when kBeatMs have passed since the last one; true when it did.
  // onlyOwner limits the beat to that window's participants (a modal dialog
  // that takes part keeps its own tick while it holds everything else); the
  // status link then waits for a full beat.
  bool Tick(std::optional<const void*> onlyOwner = std::nullopt);
  // One beat now, whatever the clock says.
  void Beat(std::optional<const void*> onlyOwner = std::nullopt);

 private:
  struct Participant {
    ParticipantId Id;
    const void* Owner;
    std::function<void()> OnTick;
    bool Enabled;
    bool Value = false;
  };
  Participant* Find(ParticipantId id);
  const Participant* Find(ParticipantId id) const;

  const Clock& m_clock;
  std::int64_t m_lastBeat;
  std::vector<Participant> m_participants;
  std::function<void()> m_statusLink;
  ParticipantId m_nextId = 1;
  std::uint64_t m_generation = 0;
  bool m_beating = false;
};

}  // namespace teska::core
