// An MDI child window over one window model. Until a window kind has its own
// view, the child shows the model's caption and its place in the cell.
#pragma once

#include <QList>
#include <QMdiSubWindow>
#include <functional>

#include "core/WindowModel.h"

class QLabel;
class QMenu;

namespace teska::ui {

class MdiChild : public QMdiSubWindow {
  Q_OBJECT

 public:
  // canClose is asked when the user closes the window; false keeps it open.
  MdiChild(core::WindowModel& model, QWidget* content, std::function<bool()> canClose);

  core::WindowModel& Model() const { return *m_model; }
  // The teska.ini "WINDOWS" key that places this window.
  QString LayoutKey;
  // The window's own menus (Edit, Run, ...), shown after File while it is active.
  QList<QMenu*> OwnMenus;
  bool OwnMenusBuilt = false;
  // True while the window's lines are locked against changes: the caption says so.
  std::function<bool()> Locked;
  void RefreshCaption();

 protected:
  // QWidget
  void closeEvent(QCloseEvent* event) override;

 private:
  core::WindowModel* m_model;
  std::function<bool()> m_canClose;
  bool m_closingFromCode = false;

  friend class MainWindow;
};

}  // namespace teska::ui
