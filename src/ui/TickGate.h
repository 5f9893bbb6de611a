// The one gate every timer-driven activity ticks through. A modal message box
// or dialog holds every tick until it closes, except the ticks that keep
// running under that very window (a panel's own tick while the panel is the
// modal dialog); a tick handler is never entered again while it runs, and no
// tick runs inside another one. Safety supervision can be marked never held.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>

#include "core/EventPump.h"

class QWidget;

namespace teska::ui {

// How an activity is held.
struct TickRules {
  // True when the activity keeps ticking under this modal window.
  std::function<bool(QWidget* modal)> RunsUnder;
  // Ticks under any modal window and inside other tick handlers (never inside
  // itself): device-connection supervision, stopping a jog.
  bool NeverHeld = false;
};

class TickGate : public QObject {
  Q_OBJECT

 public:
  using Id = int;
  using Rules = TickRules;

  explicit TickGate(QObject* parent = nullptr);
  ~TickGate() override;

  // Adds an activity ticking every periodMs; its timer starts at once.
  Id Add(int periodMs, std::function<void()> tick, Rules rules = {});
  void Remove(Id id);
  // Starts or stops the activity's timer (a window's timer enabled or not).
  void SetActive(Id id, bool active);

  // A tick of the activity: runs it now when the rules allow, else holds it
  // until they do (several held ticks run once). True when it ran.
  bool Fire(Id id);
  bool Held(Id id) const;
  // True while any tick handler runs.
  bool Busy() const { return m_depth > 0; }
  // Lets the waiting events run from inside a tick's long loop (a pulse train):
  // clicks and paints are handled while every other tick stays held, as inside
  // any tick; a pump inside a pump does nothing.
  void PumpEvents();

 private:
  struct Source {
    std::function<void()> Tick;
    TickGate::Rules Gate;
    QTimer* Timer = nullptr;
    bool Running = false;
    bool Pending = false;
  };
  bool MayRun(const Source& source) const;
  void Run(const std::shared_ptr<Source>& source);
  void ReleaseHeld();

  std::map<Id, std::shared_ptr<Source>> m_sources;
  QTimer m_release;  // looks for held ticks that may run now
  Id m_nextId = 1;
  int m_depth = 0;
  bool m_pumping = false;
};

// The session's event pump on the desktop: through the gate, while it exists.
class GatePump : public core::EventPump {
 public:
  void SetGate(TickGate* gate) { m_gate = gate; }
  void PumpEvents() override {
    if (m_gate) m_gate->PumpEvents();
  }

 private:
  QPointer<TickGate> m_gate;
};

}  // namespace teska::ui
