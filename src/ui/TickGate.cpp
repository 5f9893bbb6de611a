#include "ui/TickGate.h"

#include <QApplication>
#include <QWidget>
#include <exception>
#include <string>

#include "ui/ErrorGuard.h"

namespace teska::ui {
namespace {

// Held ticks are looked at this often until they have run: soon enough that a
// tick held by a message box follows its closing at once.
constexpr int kReleaseMs = 20;

}  // namespace

TickGate::TickGate(QObject* parent) : QObject(parent) {
  m_release.setInterval(kReleaseMs);
  connect(&m_release, &QTimer::timeout, this, &TickGate::ReleaseHeld);
}

TickGate::~TickGate() {
  for (auto& [id, source] : m_sources) delete source->Timer;
}

TickGate::Id TickGate::Add(int periodMs, std::function<void()> tick, Rules rules) {
  const Id id = m_nextId++;
  auto source = std::make_shared<Source>();
  source->Tick = std::move(tick);
  source->Gate = std::move(rules);
  source->Timer = new QTimer;
  source->Timer->setInterval(periodMs);
  connect(source->Timer, &QTimer::timeout, this, [this, id] { Fire(id); });
  source->Timer->start();
  m_sources.emplace(id, std::move(source));
  return id;
}

void TickGate::Remove(Id id) {
  const auto it = m_sources.find(id);
  if (it == m_sources.end()) return;
  // A handler may remove its own activity: the source lives on until Run ends.
  it->second->Timer->deleteLater();
  it->second->Timer = nullptr;
  it->second->Pending = false;
  m_sources.erase(it);
}

void TickGate::SetActive(Id id, bool active) {
  const auto it = m_sources.find(id);
  if (it == m_sources.end() || !it->second->Timer) return;
  if (active) {
    it->second->Timer->start();
  } else {
    it->second->Timer->stop();
    it->second->Pending = false;
  }
}

bool TickGate::MayRun(const Source& source) const {
  if (source.Running) return false;
  if (source.Gate.NeverHeld) return true;
  if (QWidget* modal = QApplication::activeModalWidget()) {
    return source.Gate.RunsUnder && source.Gate.RunsUnder(modal);
  }
  return m_depth == 0;
}

bool TickGate::Fire(Id id) {
  const auto it = m_sources.find(id);
  if (it == m_sources.end()) return false;
  const std::shared_ptr<Source> source = it->second;
  if (source->Running) return false;  // never re-entered; the next timeout comes
  if (!MayRun(*source)) {
    source->Pending = true;
    if (!m_release.isActive()) m_release.start();
    return false;
  }
  source->Pending = false;
  Run(source);
  return true;
}

bool TickGate::Held(Id id) const {
  const auto it = m_sources.find(id);
  return it != m_sources.end() && it->second->Pending;
}

void TickGate::Run(const std::shared_ptr<Source>& source) {
  struct Scope {
    TickGate& gate;
    Source& source;
    Scope(TickGate& g, Source& s) : gate(g), source(s) {
      source.Running = true;
      ++gate.m_depth;
    }
    ~Scope() {
      source.Running = false;
      --gate.m_depth;
    }
  };
  bool failed = false;
  std::string failure;
  {
    Scope scope(*this, *source);
    try {
      if (source->Tick) source->Tick();
    } catch (const std::exception& e) {
      failed = true;
      failure = e.what();
    } catch (...) {
      failed = true;
      failure = "unknown error";
    }
  }
  if (!failed) return;
  // A tick that failed is not run again until its owner starts it again: the
  // same failure every period would bury the program under boxes.
  if (source->Timer) source->Timer->stop();
  source->Pending = false;
  ShowEscapedError(failure.c_str());
}

void TickGate::PumpEvents() {
  if (m_pumping) return;
  m_pumping = true;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  m_pumping = false;
}

void TickGate::ReleaseHeld() {
  // Copy: a released tick may add or remove activities.
  std::vector<std::shared_ptr<Source>> held;
  for (auto& [id, source] : m_sources)
    if (source->Pending) held.push_back(source);
  for (const auto& source : held) {
    if (!source->Pending) continue;
    if (MayRun(*source)) {
      source->Pending = false;
      Run(source);
    }
  }
  bool stillHeld = false;
  for (auto& [id, source] : m_sources) stillHeld = stillHeld || source->Pending;
  if (!stillHeld) m_release.stop();
}

}  // namespace teska::ui
