#include "ui/MdiChild.h"

#include <QCloseEvent>

namespace teska::ui {

MdiChild::MdiChild(core::WindowModel& model, QWidget* content, std::function<bool()> canClose)
    : m_model(&model), m_canClose(std::move(canClose)) {
  setWidget(content);
  setAttribute(Qt::WA_DeleteOnClose, false);
  RefreshCaption();
}

void MdiChild::RefreshCaption() { setWindowTitle(QString::fromStdString(m_model->Caption)); }

void MdiChild::closeEvent(QCloseEvent* event) {
  if (!m_closingFromCode && m_canClose && !m_canClose()) {
    event->ignore();
    return;
  }
  QMdiSubWindow::closeEvent(event);
}

}  // namespace teska::ui
