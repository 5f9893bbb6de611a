#include "ui/ServiceWindow.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace teska::ui {
namespace {

// The gate's timer looks at the heartbeat's clock this often; the heartbeat
// itself decides when 250 ms have passed.
constexpr int kPollMs = 50;

}  // namespace

ServiceWindow::ServiceWindow(TickGate& gate, QObject* parent) : QObject(parent), m_gate(gate) {
  setObjectName(QStringLiteral("TimerForm"));
  m_model.Caption = "TimerForm";
  m_model.Load();
  TickGate::Rules rules;
  rules.RunsUnder = [this](QWidget* modal) { return HasParticipant(modal); };
  m_timer = m_gate.Add(
      kPollMs, [this] { Tick(); }, rules);
}

ServiceWindow::~ServiceWindow() {
  // Unloading the service window stops the heartbeat.
  m_gate.Remove(m_timer);
  for (auto& [panel, id] : m_panels) const_cast<QWidget*>(panel)->removeEventFilter(this);
  m_model.Unload();
}

int ServiceWindow::JoinPanelTick(QWidget* panel, std::function<void()> tick, bool enabled) {
  const int id = m_heartbeat.Join(panel, std::move(tick), enabled);
  m_panels.emplace(panel, id);
  panel->installEventFilter(this);
  connect(panel, &QObject::destroyed, this, [this, panel] {
    const auto [first, last] = m_panels.equal_range(panel);
    for (auto it = first; it != last; ++it) m_heartbeat.Leave(it->second);
    m_panels.erase(panel);
  });
  return id;
}

void ServiceWindow::SetPanelTickEnabled(int id, bool enabled) { m_heartbeat.SetEnabled(id, enabled); }

bool ServiceWindow::HasParticipant(const QWidget* widget) const { return m_panels.count(widget) != 0; }

bool ServiceWindow::eventFilter(QObject* watched, QEvent* event) {
  // A participating panel shown or hidden changes the set of open windows.
  if (event->type() == QEvent::Show || event->type() == QEvent::Hide) m_heartbeat.WindowsChanged();
  return QObject::eventFilter(watched, event);
}

void ServiceWindow::Tick() {
  QWidget* modal = QApplication::activeModalWidget();
  if (modal) {
    m_heartbeat.Tick(static_cast<const void*>(modal));
  } else {
    m_heartbeat.Tick();
  }
}

}  // namespace teska::ui
