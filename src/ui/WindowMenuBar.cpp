/*
 * Rebuilds a window's menu bar from menu models and routes each clicked item to the shared
 * handlers by its index in its model list. Show empties the bar and deletes the menus it built
 * before. It then adds File, the window's own menus, Cell with the cell edit items, Window with
 * the Devices and subroutine submenus, Options, and Help. Each item's signal is queued to its
 * handler. The two "next" actions belong to this object and the shortcut host, so they survive
 * each rebuild. UpdateOptions refreshes the Options actions kept from the last Show without
 * rebuilding them.
 */
#include "ui/WindowMenuBar.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include "platform/QtText.h"

namespace teska::ui {

using platform::Q;

WindowMenuBar::WindowMenuBar(QMenuBar* bar, QWidget* shortcutHost, MenuHandlers& handlers)
    : QObject(bar), m_bar(bar), m_shortcutHost(shortcutHost), m_handlers(handlers) {
  // These actions are parented to this object, not to a menu, so Show's clearing and deleting of
  // menus leaves them alive. They are added to the shortcut host so their shortcuts work through
  // that widget.
  m_nextDevice = new QAction(this);
  m_nextSubroutine = new QAction(this);
  connect(m_nextDevice, &QAction::triggered, this, [this] { m_handlers.NextDevice(); });
  connect(m_nextSubroutine, &QAction::triggered, this, [this] { m_handlers.NextSubroutine(); });
  m_shortcutHost->addAction(m_nextDevice);
  m_shortcutHost->addAction(m_nextSubroutine);
  m_nextDevice->setEnabled(false);
  m_nextSubroutine->setEnabled(false);
}

void WindowMenuBar::Apply(QAction* action, const core::MenuItem& item) {
  action->setVisible(item.Visible);
  // A separator's "-" only marks it in the model: a style would draw it as a
  // section title.
  if (item.IsSeparator()) return;
  action->setText(Q(item.Caption));
  action->setEnabled(item.Enabled);
  if (!item.Shortcut.empty()) action->setShortcut(QKeySequence(Q(item.Shortcut)));
}

QMenu* WindowMenuBar::AddMenu(const QString& title, const core::Menu& items,
                              void (MenuHandlers::*handler)(int)) {
  auto* menu = new QMenu(title, m_bar);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const core::MenuItem& item = items[i];
    // The index counts separators too. With a separator at position 1, the next item reports index
    // 2.
    QAction* action = item.IsSeparator() ? menu->addSeparator() : menu->addAction(QString());
    Apply(action, item);
    if (item.IsSeparator()) continue;
    // Only an item that is checked now is made checkable. An unchecked item gets no check mark at
    // all.
    action->setCheckable(item.Checked);
    action->setChecked(item.Checked);
    const int index = static_cast<int>(i);
    // Queued: a handler may rebuild this very menu.
    connect(
        action, &QAction::triggered, this, [this, handler, index] { (m_handlers.*handler)(index); },
        Qt::QueuedConnection);
  }
  m_bar->addMenu(menu);
  m_menus.append(menu);
  return menu;
}

void WindowMenuBar::Show(const core::WindowMenus& menus, const QList<QMenu*>& windowMenus) {
  // Old menus are deleted later, and any already gone are skipped. The window's own menus are
  // never in m_menus, so they are only removed from the bar.
  m_bar->clear();
  for (const QPointer<QMenu>& old : m_menus)
    if (old) old->deleteLater();
  m_menus.clear();
  m_options.clear();

  if (menus.FileMenuVisible) AddMenu(QStringLiteral("&File"), menus.File, &MenuHandlers::FileMenu);
  for (QMenu* own : windowMenus) m_bar->addMenu(own);
  // The edit items go into the same Cell menu after the Cell items. They report their index within
  // CellEdit and are never checkable.
  if (menus.CellMenuVisible && !menus.Cell.empty()) {
    QMenu* cell = AddMenu(QStringLiteral("&Cell"), menus.Cell, &MenuHandlers::CellMenu);
    for (std::size_t i = 0; i < menus.CellEdit.size(); ++i) {
      const core::MenuItem& item = menus.CellEdit[i];
      QAction* action = item.IsSeparator() ? cell->addSeparator() : cell->addAction(QString());
      Apply(action, item);
      const int index = static_cast<int>(i);
      if (!item.IsSeparator()) {
        connect(
            action, &QAction::triggered, this, [this, index] { m_handlers.CellEditMenu(index); },
            Qt::QueuedConnection);
      }
    }
  }
  if (menus.WindowMenuVisible && !menus.Window.empty()) {
    QMenu* window = AddMenu(QStringLiteral("&Window"), menus.Window, &MenuHandlers::WindowMenu);
    const QList<QAction*> items = window->actions();
    // Builds a submenu under the Window item at the given index, with one action per list entry
    // reporting its position in the list. It then appends the shared "next" action, which takes
    // nextItem's caption but is always enabled.
    auto fillSub = [&](int index, const core::Menu& list, void (MenuHandlers::*handler)(int), QAction* next,
                       const core::MenuItem& nextItem) {
      auto* sub = new QMenu(window);
      for (std::size_t i = 0; i < list.size(); ++i) {
        QAction* action = sub->addAction(QString());
        Apply(action, list[i]);
        const int n = static_cast<int>(i);
        connect(
            action, &QAction::triggered, this, [this, handler, n] { (m_handlers.*handler)(n); },
            Qt::QueuedConnection);
      }
      Apply(next, nextItem);
      next->setEnabled(true);
      sub->addAction(next);
      items[index]->setMenu(sub);
    };
    // kDevices and kTeskaSubs must be positions inside the Window list, since items is indexed by
    // them directly.
    fillSub(core::menu::kDevices, menus.Devices, &MenuHandlers::DevicesMenu, m_nextDevice, menus.NextDevice);
    fillSub(core::menu::kTeskaSubs, menus.Subroutines, &MenuHandlers::SubroutinesMenu, m_nextSubroutine,
            menus.NextSubroutine);
  } else {
    m_nextDevice->setEnabled(false);
    m_nextSubroutine->setEnabled(false);
  }
  if (menus.OptionsMenuVisible && !menus.Options.empty()) {
    QMenu* options = AddMenu(QStringLiteral("&Options"), menus.Options, &MenuHandlers::OptionsMenu);
    // The Options actions include separators, so m_options[i] matches options[i] in UpdateOptions.
    m_options = options->actions();
    connect(options, &QMenu::aboutToShow, this, [this] { m_handlers.OptionsMenuOpening(); });
  }
  // Help is added whatever the visibility flags say.
  AddMenu(QStringLiteral("&Help"), menus.Help, &MenuHandlers::HelpMenu);
}

void WindowMenuBar::UpdateOptions(const core::Menu& options) {
  // Only the length of the shorter of the two lists is walked.
  for (int i = 0; i < m_options.size() && i < static_cast<int>(options.size()); ++i) {
    const core::MenuItem& item = options[static_cast<std::size_t>(i)];
    if (item.IsSeparator()) continue;
    QAction* action = m_options[i];
    action->setVisible(item.Visible);
    action->setEnabled(item.Enabled);
    // Items 0..4, 9 and 10 are option switches; the others are commands.
    const bool isSwitch = i <= 4 || i >= 9;
    // For example, item 7 is a command, so it loses its check mark even when the model marks it
    // checked.
    action->setCheckable(isSwitch);
    action->setChecked(isSwitch && item.Checked);
  }
}

// The title must match exactly, '&' included. Only menus built by AddMenu that still exist are
// searched.
QMenu* WindowMenuBar::FindMenu(const QString& title) const {
  for (const QPointer<QMenu>& menu : m_menus)
    if (menu && menu->title() == title) return menu;
  return nullptr;
}

}  // namespace teska::ui
