// TimerForm, the hidden service window: never shown, it lives from start-up to
// shut-down, answers its window commands and runs the 250 ms heartbeat that
// gives every participating panel and dialog its 500 ms tick.
#pragma once

#include <QObject>
#include <functional>
#include <map>

#include "core/Clock.h"
#include "core/ServiceHeartbeat.h"
#include "core/WindowModel.h"
#include "ui/TickGate.h"

class QWidget;

namespace teska::ui {

class ServiceWindow : public QObject {
  Q_OBJECT

 public:
  explicit ServiceWindow(TickGate& gate, QObject* parent = nullptr);
  ~ServiceWindow() override;

  core::WindowModel& Model() { return m_model; }
  // What the window does with the command words it is sent ("InitLink", "Link").
  void SetCommandHandler(std::function<void(std::string_view)> handler) {
    m_model.Handler = std::move(handler);
  }
  core::ServiceHeartbeat& Heartbeat() { return m_heartbeat; }

  // A panel or dialog takes part in the 500 ms tick with its tick handler; it
  // leaves when it is destroyed. A participant that is the modal dialog keeps
  // ticking while it holds the rest of the program.
  int JoinPanelTick(QWidget* panel, std::function<void()> tick, bool enabled = true);
  void SetPanelTickEnabled(int id, bool enabled);
  // A window opened or closed: ends a heartbeat walk in progress.
  void WindowsChanged() { m_heartbeat.WindowsChanged(); }

 protected:
  // QObject
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool HasParticipant(const QWidget* widget) const;
  void Tick();

  TickGate& m_gate;
  core::SystemClock m_clock;
  core::ServiceHeartbeat m_heartbeat{m_clock};
  struct CommandModel : core::WindowModel {
    CommandModel() : core::WindowModel(core::WindowKind::Service) {}
    void RunCommand(std::string_view word) override {
      if (Handler) Handler(word);
    }
    std::function<void(std::string_view)> Handler;
  };
  CommandModel m_model;
  std::multimap<const QWidget*, int> m_panels;
  TickGate::Id m_timer = 0;
};

}  // namespace teska::ui
