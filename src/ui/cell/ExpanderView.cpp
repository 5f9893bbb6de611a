/*
 * Builds the expander window's fixed two-line text and, when a tick gate is given, registers Tick
 * with it every 500 ms until destruction. Each tick finds the window's expander slot, that slot's
 * device entry and the entry's connection state. It writes a new caption into the window model
 * only when the text differs, then calls CaptionChanged.
 */
#include "ui/cell/ExpanderView.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/Numbers.h"
#include "core/Workcell.h"
#include "ui/TickGate.h"

namespace teska::ui {

std::string ExpanderCaption(const std::string& name, std::int16_t connection) {
  switch (connection) {
    case 0: return name + " (NOT-CONNECTED)";
    case 1: return name + " (ONLINE)";
    case 2: return name + " (OFFLINE)";
    default: return name + core::Str(connection) + "??" + " ??";
  }
}

ExpanderView::ExpanderView(core::WindowModel& model, core::Workcell& cell,
                           std::function<std::int16_t(int device)> connection, TickGate* gate,
                           QWidget* parent)
    : QWidget(parent), m_model(model), m_cell(cell), m_connection(std::move(connection)), m_gate(gate) {
  setObjectName(QStringLiteral("XBForm"));
  auto* layout = new QVBoxLayout(this);
  layout->addStretch();
  for (const char* text : {"Only programable via Teska", "Press F1 for help"}) {
    auto* label = new QLabel(QString::fromLatin1(text), this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
  }
  layout->addStretch();
  if (m_gate) m_tick = m_gate->Add(kTickMs, [this] { Tick(); });
}

ExpanderView::~ExpanderView() {
  // m_gate is a QPointer, so a gate destroyed first is not called.
  if (m_gate && m_tick != 0) m_gate->Remove(m_tick);
}

bool ExpanderView::Tick() {
  const auto slot = static_cast<std::size_t>(m_model.Slot());
  if (slot >= m_cell.Expanders.size()) return false;
  const int entry = m_cell.Expanders[slot].EntryIndex;
  if (entry < 0 || entry >= static_cast<int>(m_cell.Devices.size())) return false;
  const std::string caption = ExpanderCaption(m_cell.Devices[static_cast<std::size_t>(entry)].Name,
                                              m_connection ? m_connection(entry) : 0);
  if (caption == m_model.Caption) return false;
  m_model.Caption = caption;
  if (CaptionChanged) CaptionChanged();
  return true;
}

}  // namespace teska::ui
