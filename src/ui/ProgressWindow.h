// The progress window of the compilers and importers: a small fixed window on
// top of the others that never takes the focus, titled by the job, with a red
// bar and the percentage centred on it, redrawn in steps of 5 per cent.
#pragma once

#include <QWidget>

#include "core/Progress.h"

namespace teska::ui {

class ProgressWindow : public QWidget, public core::Progress {
  Q_OBJECT

 public:
  explicit ProgressWindow(QWidget* parent = nullptr);

  // core::Progress
  void Begin(std::string_view title) override;
  void Set(int percent) override;
  void End() override;

  // The value the window shows; -1 before the first one is drawn.
  int Shown() const { return m_shown; }

 protected:
  // QWidget
  void paintEvent(QPaintEvent* event) override;

 private:
  core::ProgressSteps m_steps;
  int m_shown = -1;
};

}  // namespace teska::ui
