// Draws the shared window menus (core::WindowMenus) into the main window's menu
// bar and hands every click to the one handler of its menu, with the item index.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include "core/WindowMenus.h"

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace teska::ui {

class MenuHandlers {
 public:
  virtual ~MenuHandlers() = default;
  virtual void FileMenu(int index) = 0;
  virtual void CellMenu(int index) = 0;
  virtual void CellEditMenu(int index) = 0;
  virtual void WindowMenu(int index) = 0;
  virtual void DevicesMenu(int entry) = 0;
  virtual void SubroutinesMenu(int slot) = 0;
  virtual void NextDevice() = 0;
  virtual void NextSubroutine() = 0;
  virtual void OptionsMenu(int index) = 0;
  virtual void HelpMenu(int index) = 0;
  // The Options menu is about to open: its ticks and enables are refreshed.
  virtual void OptionsMenuOpening() = 0;
};

class WindowMenuBar : public QObject {
  Q_OBJECT

 public:
  // shortcutHost carries the Ctrl+R and Ctrl+W actions, so that they work even
  // while the sub-menu that lists them is hidden.
  WindowMenuBar(QMenuBar* bar, QWidget* shortcutHost, MenuHandlers& handlers);

  // Rebuilds the bar. windowMenus are the active window's own menus (Edit, Run,
  // ...), shown after File.
  void Show(const core::WindowMenus& menus, const QList<QMenu*>& windowMenus = {});
  // Applies ticks and enables of the Options menu to the bar as shown.
  void UpdateOptions(const core::Menu& options);

  // The bar's menus by their captions ("&File", "&Window", ...), for tests.
  QMenu* FindMenu(const QString& title) const;

 private:
  QMenu* AddMenu(const QString& title, const core::Menu& items, void (MenuHandlers::*handler)(int));
  static void Apply(QAction* action, const core::MenuItem& item);

  QMenuBar* m_bar;
  QWidget* m_shortcutHost;
  MenuHandlers& m_handlers;
  QList<QPointer<QMenu>> m_menus;
  QList<QAction*> m_options;
  QAction* m_nextDevice = nullptr;
  QAction* m_nextSubroutine = nullptr;
};

}  // namespace teska::ui
