// The expander window: it stands for an expander board in the cell, says it is
// only programmable through TESKA, and shows in its caption whether the board
// answers; the caption is looked at every 500 ms and changed only when it
// differs.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "ui/TickGate.h"

namespace teska::core {
class WindowModel;
class Workcell;
}  // namespace teska::core

namespace teska::ui {

// The caption for status entry 22: " (NOT-CONNECTED)", " (ONLINE)", " (OFFLINE)".
std::string ExpanderCaption(const std::string& name, std::int16_t connection);

class ExpanderView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kTickMs = 500;
  // connection gives status entry 22 of a device index.
  ExpanderView(core::WindowModel& model, core::Workcell& cell,
               std::function<std::int16_t(int device)> connection, TickGate* gate, QWidget* parent = nullptr);
  ~ExpanderView() override;

  // One tick: the caption from the board's connection. True when it changed.
  bool Tick();
  // Shows the model's caption in the window.
  std::function<void()> CaptionChanged;

 private:
  core::WindowModel& m_model;
  core::Workcell& m_cell;
  std::function<std::int16_t(int device)> m_connection;
  QPointer<TickGate> m_gate;
  int m_tick = 0;
};

}  // namespace teska::ui
