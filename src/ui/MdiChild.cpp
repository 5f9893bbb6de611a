/*
 * Wraps one window model in an MDI subwindow that is titled from the model's caption. The
 * subwindow is hidden rather than deleted when closed, and user closes must pass canClose.
 */
#include "ui/MdiChild.h"

#include <QCloseEvent>
#include <QMenu>

#include "platform/QtText.h"

namespace teska::ui {

using platform::Q;

MdiChild::MdiChild(core::WindowModel& model, QWidget* content, std::function<bool()> canClose)
    : m_model(&model), m_canClose(std::move(canClose)) {
  setWidget(content);
  // Closing only hides the child, so pointers to it stay valid.
  setAttribute(Qt::WA_DeleteOnClose, false);
  RefreshCaption();
  // Ctrl+W goes to the next TESKA subroutine: the child's own menu keeps
  // Ctrl+F4 alone for closing.
  if (QMenu* menu = systemMenu()) {
    for (QAction* action : menu->actions()) {
      if (action->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_W))) {
        action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
      }
    }
  }
}

void MdiChild::RefreshCaption() {
  QString title = Q(m_model->Caption);
  // An empty Locked counts as unlocked.
  if (Locked && Locked()) title += QStringLiteral(" - Edit Locked");
  setWindowTitle(title);
}

void MdiChild::closeEvent(QCloseEvent* event) {
  // Closes started from code skip the question, and an empty canClose lets every close through.
  if (!m_closingFromCode && m_canClose && !m_canClose()) {
    event->ignore();
    return;
  }
  QMdiSubWindow::closeEvent(event);
}

}  // namespace teska::ui
