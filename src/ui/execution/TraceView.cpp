/*
 * Keeps a list widget in step with the trace log. The log's Changed hook calls Refresh, which
 * appends only the new entries and drops the rows the log has let go from the front; its Resized
 * hook applies the font and colours again. The destructor clears both hooks, so the log has
 * nothing left to call into a destroyed view.
 */
#include "ui/execution/TraceView.h"

#include "platform/QtText.h"
#include "session/TraceLog.h"
#include "ui/language/ProgramColours.h"

namespace teska::ui {

TraceView::TraceView(session::TraceLog& trace, const core::Workcell& cell, QWidget* parent)
    : QListWidget(parent), m_trace(trace), m_cell(cell) {
  setObjectName(QStringLiteral("TraceList"));
  setUniformItemSizes(true);
  m_trace.Changed = [this] { Refresh(); };
  m_trace.Resized = [this] { ApplySettings(); };
  ApplySettings();
  Refresh();
}

TraceView::~TraceView() {
  m_trace.Changed = nullptr;
  m_trace.Resized = nullptr;
}

void TraceView::Refresh() {
  const auto& entries = m_trace.Entries();
  // Lines come at the end and go from the front: keep the rows that stay.
  const std::uint64_t gone = m_trace.Dropped() - m_dropped;
  // The list is rebuilt from scratch when the log was cleared, when its drop count went backwards,
  // or when more lines went than there are rows. Otherwise the same number of rows goes from the
  // top: with 10 rows and 3 dropped since last time, 7 rows stay.
  if (m_trace.Clears() != m_clears || m_trace.Dropped() < m_dropped ||
      gone > static_cast<std::uint64_t>(count())) {
    clear();
  } else {
    for (std::uint64_t k = 0; k < gone; ++k) delete takeItem(0);
  }
  m_dropped = m_trace.Dropped();
  m_clears = m_trace.Clears();
  // The rows match the front of the entries, so starting at count() adds only the new ones. With 7
  // rows and 9 entries, entries 7 and 8 are added.
  for (std::size_t k = static_cast<std::size_t>(count()); k < entries.size(); ++k)
    addItem(platform::Q(entries[k]));
  if (count() > 0) setCurrentRow(count() - 1);
}

void TraceView::ApplySettings() {
  setFont(DisplayFont(m_cell));
  const auto [back, text] = ColourPair(m_cell, kProgramBackground, kProgramText);
  QPalette p = palette();
  p.setColor(QPalette::Base, back);
  p.setColor(QPalette::Text, text);
  setPalette(p);
}

}  // namespace teska::ui
