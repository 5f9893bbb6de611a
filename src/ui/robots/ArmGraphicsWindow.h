// The two robot graphics windows, elevation and plan, that show the arm of the
// graphics robot. Each paints its view into a picture of its own size and
// copies that to the screen; the pair follows the robot windows: the robot
// window activated picks the graphics robot, its ticks redraw when an axis
// moved, and closing it closes both views.
#pragma once

#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "core/WindowModel.h"
#include "robots/ArmDrawing.h"

class QAction;
class QMenu;

namespace teska::core {
class IniFile;
class Prompts;
class Workcell;
}  // namespace teska::core

namespace teska::ui {

class ArmGraphicsWindows;

// What the graphics windows take from the desktop.
struct ArmGraphicsHooks {
  core::IniFile* Ini = nullptr;
  core::Prompts* Prompts = nullptr;
  // The program was started with "/b": "C&lipboard" and "&Dimensions" show.
  bool ServiceMenus = false;
  std::function<void(int topic)> Help;
  // Restores and focuses a loaded window.
  std::function<void(core::WindowModel& window)> Focus;
  // Opens the calibration dialog of the robot at a device entry, modally.
  // Without it "C&alibration" stays disabled.
  std::function<void(int entry)> Calibrate;
  // Where the dialogs are centred; null for none.
  QWidget* DialogParent = nullptr;
};

// One view's window content: the picture and the window's menus.
class ArmGraphicsView : public QWidget {
  Q_OBJECT

 public:
  ArmGraphicsView(ArmGraphicsWindows& owner, int view, QWidget* parent = nullptr);
  ~ArmGraphicsView() override;

  int View() const { return m_view; }
  const QImage& Picture() const { return m_picture; }
  const QList<QMenu*>& Menus() const { return m_menus; }
  QAction* CalibrationAction() const { return m_calibration; }
  // Paints the shapes into the picture and copies it to the window.
  void Render(const std::vector<robots::Shape>& shapes, const robots::ArmColours& colours);

 protected:
  // QWidget
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  // A menu of the menu bar that runs its command when opened.
  QMenu* CommandMenu(const QString& title, std::function<void()> command);
  friend class ArmGraphicsWindows;

  ArmGraphicsWindows* m_owner;
  int m_view;
  QImage m_picture;
  QList<QMenu*> m_menus;
  QAction* m_calibration = nullptr;
};

class ArmGraphicsWindows {
 public:
  ArmGraphicsWindows(core::Workcell& cell, ArmGraphicsHooks hooks);
  ~ArmGraphicsWindows();
  ArmGraphicsWindows(const ArmGraphicsWindows&) = delete;
  ArmGraphicsWindows& operator=(const ArmGraphicsWindows&) = delete;

  core::Workcell& Cell() const { return *m_cell; }
  ArmGraphicsHooks& Hooks() { return m_hooks; }
  robots::ArmGraphics& Graphics() { return m_graphics; }
  core::WindowModel& Window(int view) { return *m_windows[static_cast<std::size_t>(view)]; }
  bool IsGraphicsWindow(const core::WindowModel& window) const;
  // The view showing a window, or null.
  ArmGraphicsView* ViewOf(int view) const { return m_views[static_cast<std::size_t>(view)]; }
  // The content of a graphics window's MDI child.
  QWidget* CreateView(core::WindowModel& window);

  // "Show Device &Graphics" on: both windows loaded; off: both unloaded and the
  // next drawing is a full one.
  void Show();
  void Close();
  // A robot window at device entry was activated: with the graphics shown the
  // graphics robot is chosen from it, drawn, and the robot window focused.
  void RobotActivated(int entry);
  // A tick of the robot window of a robot slot: draws when it is the graphics
  // robot's and an actual value changed.
  void RobotTicked(int slot);
  // The robot window of a slot closes: so do the graphics, when it is theirs.
  void RobotWindowClosed(int slot);
  // Draws both views from the graphics robot's last status; only when an axis
  // moved unless forced.
  void Draw(bool force);

  // Project files keep the two windows' placements with each robot: stored
  // for every robot before a save, taken from the first robot that has them
  // after a read.
  void StorePlacements();
  void TakePlacements();

  // The menus' commands.
  void OpenColours();
  void OpenSetup();
  void CopyToClipboard(int view);
  void Calibrate();
  void ShowHelp(int view);

 private:
  friend class ArmGraphicsView;
  void ViewGone(ArmGraphicsView* view);
  void RenderViews();
  void UpdateCaptions();
  void UpdateCalibration();
  int GraphicsSlot() const;
  std::string SectionName() const;

  core::Workcell* m_cell;
  ArmGraphicsHooks m_hooks;
  robots::ArmGraphics m_graphics;
  std::array<std::unique_ptr<core::WindowModel>, 2> m_windows;
  std::array<ArmGraphicsView*, 2> m_views{};
  // The robot slot shown (its window's slot), -1 for none.
  int m_slot = -1;
  bool m_online = false;
  bool m_selecting = false;
};

}  // namespace teska::ui
