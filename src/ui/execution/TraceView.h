// The "Teska Execution Trace" window: one list filling the window with the
// trace's entries, the last one selected, in the display font and the
// program-list colours.
#pragma once

#include <QListWidget>
#include <cstdint>

namespace teska::core {
class Workcell;
}
namespace teska::session {
class TraceLog;
}

namespace teska::ui {

class TraceView : public QListWidget {
  Q_OBJECT

 public:
  TraceView(session::TraceLog& trace, const core::Workcell& cell, QWidget* parent = nullptr);
  ~TraceView() override;
  // The trace's entries as they are now.
  void Refresh();
  // Display font and colours ("Resize").
  void ApplySettings();

 private:
  session::TraceLog& m_trace;
  const core::Workcell& m_cell;
  std::uint64_t m_dropped = 0;
  std::uint64_t m_clears = 0;
};

}  // namespace teska::ui
