/*
 * Shows a job's progress in a small tool window. Begin titles the window, centres it over the
 * parent's top-level window and shows it empty. Set passes each percentage through the step filter
 * and repaints only when a new step comes out. End hides the window.
 */
#include "ui/ProgressWindow.h"

#include <QPainter>

#include "platform/QtText.h"

namespace teska::ui {

ProgressWindow::ProgressWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint) {
  setObjectName(QStringLiteral("Progress"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(300, 40);
}

void ProgressWindow::Begin(std::string_view title) {
  setWindowTitle(platform::Q(title));
  m_steps.Reset();
  // At -1, paintEvent draws only the background until the first step.
  m_shown = -1;
  if (parentWidget()) move(parentWidget()->window()->geometry().center() - rect().center());
  show();
  update();
}

void ProgressWindow::Set(int percent) {
  const auto step = m_steps.Next(percent);
  if (!step) return;
  m_shown = *step;
  // The job runs on this thread: draw now, the loop may not run before it ends.
  repaint();
}

void ProgressWindow::End() {
  hide();
  m_shown = -1;
}

void ProgressWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Window));
  if (m_shown < 0) return;
  // For example, a 300-pixel-wide window showing 45 gets a red bar 135 pixels wide.
  const int width = rect().width() * m_shown / 100;
  painter.fillRect(QRect(0, 0, width, height()), Qt::red);
  painter.setPen(Qt::black);
  painter.drawText(rect(), Qt::AlignCenter, QString::number(m_shown) + QLatin1Char('%'));
}

}  // namespace teska::ui
