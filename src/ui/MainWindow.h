// TESKA4: the multiple-document main window. It owns the workcell, runs the
// first activation and shut-down, shows one MDI child per loaded window, and
// carries the shared menus of the active window, the tick gate, the hidden
// service window and the help viewer.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "cell/ProjectFiles.h"
#include "core/Clock.h"
#include "core/IniFile.h"
#include "core/KeystrokeSink.h"
#include "core/Settings.h"
#include "core/WindowMenus.h"
#include "core/Workcell.h"
#include "platform/PrinterOutput.h"
#include "platform/ProgramLauncher.h"
#include "platform/QtPrompts.h"
#include "platform/QtSerialPorts.h"
#include "session/Session.h"
#include "ui/TickGate.h"
#include "ui/ViewFactory.h"

class QMdiArea;
class QMdiSubWindow;

namespace teska::robots {
class RobotDialogs;
}

namespace teska::platform {
class HelpBrowser;
}
namespace teska::session {
class PanelPeripherals;
class StatusWindow;
}  // namespace teska::session

namespace teska::ui {

class ProgressWindow;
class ArmGraphicsWindows;

class CncView;
class CueCardWindows;
class MillGraphicsWindow;
class MillSimulationView;
class LatheGraphicsWindow;
class CncGraphicsWindow;
struct CncGraphicsHooks;
class LatheSimulationView;
class MdiChild;
class MenuCommands;
class StatusWindowView;
class RunController;
class ServiceWindow;
class TickGate;
class WindowMenuBar;

struct StartOptions {
  std::filesystem::path ProgramFolder;
  core::CommandLine CommandLine;
  // Folders holding the help topics; empty means the program folder's "help"
  // and the one beside the executable.
  QStringList HelpFolders;
  // Show the open dialog at start-up when the command line names no file (the
  // desktop program does; tests and screenshots start on the default cell).
  bool AskForFileAtStart = false;
};

// What the desktop hands its session and the session itself. A virtual base of
// the main window, so that it is made before the window's first widget and goes
// after its last one: nothing a view or the run controller points into goes
// before them.
class DesktopSession {
 protected:
  // Passes the workcell's calls to the main window once it exists.
  class HostRelay : public core::WorkcellHost {
   public:
    core::WorkcellHost* Target = nullptr;
    void WindowLoaded(core::WindowModel& window) override {
      if (Target) Target->WindowLoaded(window);
    }
    void WindowUnloaded(core::WindowModel& window) override {
      if (Target) Target->WindowUnloaded(window);
    }
    void LoadGraphicsWindows() override {
      if (Target) Target->LoadGraphicsWindows();
    }
    void CloseStatusWindow() override {
      if (Target) Target->CloseStatusWindow();
    }
    void SetMainTitle(std::string_view title) override {
      if (Target) Target->SetMainTitle(title);
    }
    void OpenSubDevicePanel(int index) override {
      if (Target) Target->OpenSubDevicePanel(index);
    }
    void RefreshCellGrid() override {
      if (Target) Target->RefreshCellGrid();
    }
    void RebuildStatusTables() override {
      if (Target) Target->RebuildStatusTables();
    }
  };

  explicit DesktopSession(StartOptions options);

  StartOptions m_options;
  platform::QtPrompts m_prompts;
  core::SystemClock m_clock;
  platform::PrinterOutput m_printer;
  std::unique_ptr<core::KeystrokeSink> m_keys;
  GatePump m_pump;
  HostRelay m_host;
  platform::QtSerialPorts m_serial;
  session::Session m_session;
};

class MainWindow : public QMainWindow, private virtual DesktopSession, private core::WorkcellHost {
  Q_OBJECT

 public:
  explicit MainWindow(StartOptions options);
  ~MainWindow() override;

  session::Session& Session() { return m_session; }
  // The progress window of the compilers and importers.
  core::Progress& Progress();
  core::Workcell& Cell() { return m_session.Cell(); }
  cell::ProjectFiles& Files() { return *m_files; }
  // The cell's hardware layer (USB modules found at the first activation).
  hardware::CellHardware& Hardware() { return m_session.Hardware(); }
  // Runs of the TESKA program: start, tick, pause, end; null until the first
  // activation has set up the hardware the runs use.
  RunController* Runs() { return m_run; }
  // Where typed listings go: the focused window on X11, else a recording.
  core::KeystrokeSink& Keystrokes() { return *m_keys; }
  // Starts the word processor that typed listings go to; tests put their own.
  core::ProgramLauncher& Launcher() { return *m_launcher; }
  void SetLauncher(std::unique_ptr<core::ProgramLauncher> launcher) { m_launcher = std::move(launcher); }
  core::IniFile& Ini() { return m_session.Ini(); }
  platform::QtPrompts& Prompts() { return m_prompts; }
  QMdiArea* Mdi() const { return m_mdi; }
  TickGate& Gate() { return *m_gate; }
  ServiceWindow& Service() { return *m_service; }
  platform::HelpBrowser& Help();
  MenuCommands& Commands() { return *m_commands; }
  WindowMenuBar& MenuBar() { return *m_menuBar; }
  // The shared menus as the active window shows them.
  core::WindowMenus& Menus() { return m_menus; }
  bool FirstActivationDone() const { return m_activated; }

  // The MDI child that shows a window model, or null when it is not loaded.
  MdiChild* ChildOf(const core::WindowModel& model) const;
  // The active program window's child (the last one activated), or null.
  MdiChild* ActiveChild() const;
  // Places a child from its "WINDOWS" key.
  void PlaceWindow(MdiChild& child);
  // Restores and focuses the window of a loaded model.
  void FocusWindow(core::WindowModel& model);
  // Re-applies the display font and the program colours to every window.
  void BroadcastResize();
  // The workcell's display font as the grids show it.
  QFont DisplayFont() const;
  // Rebuilds the shared menus for the active window.
  void RefreshWindowMenus();
  // The help topic of the active window: the statement of a subroutine line, a
  // machine's window context; nullopt for the help contents.
  std::optional<int> HelpTopicOfActiveWindow() const;
  void ShowContextHelp();

  // The Workcell Status window: shown or closed (Options item 1), its live
  // rows refreshed and redrawn. The model exists from the first activation.
  session::StatusWindow* StatusWindowModel() const { return m_status.get(); }
  StatusWindowView* StatusView() const;
  void ShowStatusWindow(bool show);
  void RefreshStatusWindow();
  // The mill and lathe cue cards: shown while their Options item is on and a
  // machine of their kind has its window.
  CueCardWindows& CueCards() { return *m_cueCards; }
  void SyncCueCards();
  // The mill's "Graphical Execution" window: opened (restored, focused and
  // sent "Exe") when Start finds the mill not online, unloaded with the last
  // mill window.
  MillGraphicsWindow& MillGraphics() { return *m_millGraphics; }
  MillSimulationView* MillSimulation() const;
  void OpenMillSimulation();
  void SyncMillSimulation();
  // Likewise the lathe's, opened when Start finds the lathe not online.
  LatheGraphicsWindow& LatheGraphics() { return *m_latheGraphics; }
  LatheSimulationView* LatheSimulation() const;
  void OpenLatheSimulation();
  // The robot graphics windows, elevation and plan, of the graphics robot.
  ArmGraphicsWindows& ArmGraphics() { return *m_armGraphics; }
  // Options item 0: both graphics windows shown for the active robot, or closed.
  void ShowArmGraphics(bool show);
  // The interface test panel of a device entry, modal; returns when it closes.
  void OpenTestPanel(int entry);
  // The control panel of CncMachines[cncSlot], modally.
  void OpenControlPanel(int cncSlot);
  // Status entry 22 of a device entry as it reads now.
  std::int16_t ConnectionOf(int entry);

  // Runs the first activation now (normally started when the window is first shown).
  void FirstActivation();

  // The File menu's project and device-file commands; each keeps the window
  // placements and menus in step with what was read or written.
  void NewProject();
  void OpenProject(const std::string& fileName, bool atStartUp);
  void SaveProject(bool withDialog);
  void LoadWindowFile();
  void SaveWindowFile(bool withDialog);
  // Save As for a window, the dialog opening on suggested (after an import).
  void SaveWindowFileAs(core::WindowModel& window, const std::string& suggested);
  // The model of the active program window, or null.
  core::WindowModel* ActiveModel() const;
  // Starts a run of the TESKA program; set by the run controller.
  std::function<void(bool singleStep)> StartRun;
  // The Cell menu items, whichever window they were chosen in.
  void RunCellMenu(int index);
  void RunCellEditMenu(int index);

 signals:
  void Activated();

 protected:
  // QWidget
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // core::WorkcellHost
  void WindowLoaded(core::WindowModel& window) override;
  void WindowUnloaded(core::WindowModel& window) override;
  void LoadGraphicsWindows() override;
  void SetMainTitle(std::string_view title) override;
  void CloseStatusWindow() override;
  void OpenSubDevicePanel(int index) override;
  void RefreshCellGrid() override;
  void RebuildStatusTables() override;

  void ChildActivated(QMdiSubWindow* window);
  QString LayoutKeyFor(const core::WindowModel& window) const;
  // The views of the window kinds that have one, and the placeholder grid.
  void RegisterViews();
  QWidget* CreatePlaceholderGrid(core::WindowModel& window);
  // The hooks both graphical execution windows take, for the one given.
  void FillGraphicsHooks(CncGraphicsHooks& hooks, CncGraphicsWindow& window);
  QWidget* CreateLatheSimulationView();
  void SetUpArmGraphics();
  void StyleContent(QWidget* content) const;
  bool UserMayClose(core::WindowModel& window);
  void NewDefaultCell();
  // Changes a killed or crashed program left: recovered, kept or discarded.
  void OfferRecovery();
  void AfterFileRead(bool projectRead);
  void BuildOwnMenus(MdiChild& child);
  // The 500 ms tick of a CNC window; a window whose record is no CNC machine
  // is refused.
  void StartCncTicks(MdiChild& child, CncView& view);
  // The window's own menus, built on first use.
  const QList<QMenu*>& OwnMenusOf(MdiChild& child);
  void SubroutinesChanged();
  // Window geometry to and from the placements stored in project files.
  void StorePlacements();
  void ApplyStoredPlacements();
  // Replacing the project opens and closes its windows as one change: the
  // windows it opens are shown together at its end, the ones it closes go at
  // once, and the menus and the service window hear of it once.
  template <typename Change>
  void ReplaceProject(Change change);

  core::Workcell* m_cell;
  std::unique_ptr<cell::AddressChooser> m_addresses;
  std::unique_ptr<cell::ProjectFiles> m_files;
  QMdiArea* m_mdi = nullptr;
  std::map<const core::WindowModel*, MdiChild*> m_children;
  ViewFactory m_views;
  TickGate* m_gate = nullptr;
  std::unique_ptr<ServiceWindow> m_service;
  std::unique_ptr<platform::HelpBrowser> m_help;
  std::unique_ptr<MenuCommands> m_commands;
  WindowMenuBar* m_menuBar = nullptr;
  core::WindowMenus m_menus;
  RunController* m_run = nullptr;
  // Manual Control, jam and zeroing dialogs of the robot windows.
  std::unique_ptr<robots::RobotDialogs> m_robotDialogs;
  // The CNC machines' door, power and pause prompts.
  std::unique_ptr<cnc::CncMachinePrompts> m_cncPrompts;
  std::unique_ptr<session::StatusWindow> m_status;
  std::unique_ptr<CueCardWindows> m_cueCards;
  std::unique_ptr<core::ProgramLauncher> m_launcher = std::make_unique<platform::QtProgramLauncher>();
  ProgressWindow* m_progress = nullptr;
  std::unique_ptr<cnc::EngraveTextSource> m_engraveText;
  std::unique_ptr<MillGraphicsWindow> m_millGraphics;
  std::unique_ptr<LatheGraphicsWindow> m_latheGraphics;
  std::unique_ptr<ArmGraphicsWindows> m_armGraphics;
  std::unique_ptr<session::PanelPeripherals> m_panelOps;
  bool m_menusQueued = false;
  bool m_replacingProject = false;
  std::vector<QPointer<MdiChild>> m_unshown;
  bool m_activated = false;
  bool m_settingsWritten = false;
};

}  // namespace teska::ui
