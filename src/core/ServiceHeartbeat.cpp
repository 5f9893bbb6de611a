/*
 * Drives periodic handlers from a clock. Participants join with an owner pointer and a handler,
 * and Tick is polled and fires a Beat once kBeatMs has passed. Each Beat runs the status link,
 * flips each enabled participant's Value and calls its handler on every second beat. m_generation
 * counts joins and leaves, so a beat in progress stops when a handler or the status link changes
 * the list.
 */
#include "core/ServiceHeartbeat.h"

#include <algorithm>

namespace teska::core {

// The first beat comes no sooner than kBeatMs after construction.
ServiceHeartbeat::ServiceHeartbeat(const Clock& clock) : m_clock(clock), m_lastBeat(clock.MonotonicMs()) {}

ServiceHeartbeat::ParticipantId ServiceHeartbeat::Join(const void* owner, std::function<void()> onTick,
                                                       bool enabled) {
  m_participants.push_back(Participant{m_nextId, owner, std::move(onTick), enabled});
  ++m_generation;
  // Ids come from a counter that only grows, so an id is not handed out again after Leave.
  return m_nextId++;
}

void ServiceHeartbeat::Leave(ParticipantId id) {
  const auto it = std::find_if(m_participants.begin(), m_participants.end(),
                               [id](const Participant& p) { return p.Id == id; });
  // An unknown or already removed id is ignored and leaves the generation unchanged.
  if (it == m_participants.end()) return;
  m_participants.erase(it);
  ++m_generation;
}

ServiceHeartbeat::Participant* ServiceHeartbeat::Find(ParticipantId id) {
  for (auto& p : m_participants)
    if (p.Id == id) return &p;
  return nullptr;
}

const ServiceHeartbeat::Participant* ServiceHeartbeat::Find(ParticipantId id) const {
  for (const auto& p : m_participants)
    if (p.Id == id) return &p;
  return nullptr;
}

void ServiceHeartbeat::SetEnabled(ParticipantId id, bool enabled) {
  if (Participant* p = Find(id)) p->Enabled = enabled;
}

bool ServiceHeartbeat::Enabled(ParticipantId id) const {
  const Participant* p = Find(id);
  return p && p->Enabled;
}

bool ServiceHeartbeat::Tick(std::optional<const void*> onlyOwner) {
  const std::int64_t now = m_clock.MonotonicMs();
  if (now - m_lastBeat < kBeatMs) return false;
  // Keep the rhythm, but after a long hold start afresh instead of catching up.
  m_lastBeat = now - m_lastBeat < 2 * kBeatMs ? m_lastBeat + kBeatMs : now;
  Beat(onlyOwner);
  return true;
}

void ServiceHeartbeat::Beat(std::optional<const void*> onlyOwner) {
  if (m_beating) return;  // a tick handler never runs inside another beat
  m_beating = true;
  // The guard clears m_beating on every way out of Beat, including the early returns below and an
  // exception thrown by a handler.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{m_beating};

  const std::uint64_t generation = m_generation;
  // The status link runs only on a beat for all owners, not on one limited to a single owner.
  if (!onlyOwner && m_statusLink) {
    m_statusLink();
    if (generation != m_generation) return;
  }
  for (std::size_t i = 0; i < m_participants.size(); ++i) {
    Participant& p = m_participants[i];
    // Disabled participants and those of other owners keep their Value, so their phase does not
    // advance on this beat.
    if (!p.Enabled || (onlyOwner && p.Owner != *onlyOwner)) continue;
    p.Value = !p.Value;
    // Value toggles on each beat, and the handler runs only when it turns true, so a participant
    // fires on every second beat it takes part in.
    if (!p.Value) continue;
    // The handler may join or leave participants: call a copy, then stop when
    // the set of windows changed under the walk.
    const std::function<void()> onTick = p.OnTick;
    if (onTick) onTick();
    // The participants not yet reached are skipped for this beat and served on the next one.
    if (generation != m_generation) return;
  }
}

}  // namespace teska::core
