/*
 * Holds the desktop main window and the session it owns. DesktopSession builds the platform
 * services (prompts, clock, printer, keystrokes, event pump, host and serial port lookup) and
 * hands them to the session. MainWindow then maps every core::WindowModel the workcell loads to an
 * MdiChild around a view from the registered factories, and takes it down again on unload.
 * Hardware, the run controller and the status window start only in FirstActivation, which is
 * queued from the first show. Project changes go through ReplaceProject, which holds back showing
 * new windows until the change is over. Menu bars are rebuilt in one queued pass after any change.
 */
#include "ui/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <cmath>
#include <cstdlib>

#include "core/CueCard.h"
#include "core/DeviceKinds.h"
#include "core/Errors.h"
#include "core/WindowCommands.h"
#include "hardware/RobotStatus.h"
#include "language/StatementTable.h"
#include "language/SubroutineEditor.h"
#include "language/SubroutineOperations.h"
#include "platform/HelpBrowser.h"
#include "platform/QtText.h"
#include "platform/X11KeystrokeSink.h"
#include "robots/XyzData.h"
#include "session/Autosave.h"
#include "session/PanelPeripherals.h"
#include "session/Peripherals.h"
#include "session/StatusLink.h"
#include "session/StatusWindow.h"
#include "session/TraceLog.h"
#include "ui/Dialogs.h"
#include "ui/MdiChild.h"
#include "ui/MenuCommands.h"
#include "ui/ProgressWindow.h"
#include "ui/ServiceWindow.h"
#include "ui/TickGate.h"
#include "ui/ViewFactory.h"
#include "ui/WindowMenuBar.h"
#include "ui/cell/AddressDialog.h"
#include "ui/cell/CellDefinitionView.h"
#include "ui/cell/CellMenuActions.h"
#include "ui/cell/ExpanderView.h"
#include "ui/cell/InterfaceTestPanel.h"
#include "ui/cell/StatusWindowView.h"
#include "ui/cell/SubDevicePanelDialog.h"
#include "ui/cnc/CncPanelDialog.h"
#include "ui/cnc/CncRun.h"
#include "ui/cnc/CncView.h"
#include "ui/cnc/CueCardView.h"
#include "ui/cnc/CueCardWindows.h"
#include "ui/cnc/LatheSimulationView.h"
#include "ui/cnc/MillSimulationView.h"
#include "ui/execution/ExecutionWindow.h"
#include "ui/execution/RunController.h"
#include "ui/execution/TraceView.h"
#include "ui/language/LinkOptionsDialog.h"
#include "ui/language/SubroutineMenus.h"
#include "ui/language/SubroutineView.h"
#include "ui/robots/ArmGraphicsWindow.h"
#include "ui/robots/CalibrationDialog.h"
#include "ui/robots/QtRobotDialogs.h"
#include "ui/robots/RobotMenus.h"
#include "ui/robots/RobotRunWindow.h"
#include "ui/robots/RobotView.h"
#include "ui/robots/XyzWindow.h"

namespace teska::ui {

using platform::Q;

namespace {

// Twips per pixel at the screen's logical resolution.
int PixelsToTwips(int pixels, const QWidget* w) {
  // Without a screen, 96 dots per inch is assumed. Example: 960 pixels at 96 dpi gives 960 × 1440
  // / 96 = 14400 twips.
  const qreal dpi = w->screen() ? w->screen()->logicalDotsPerInchX() : 96.0;
  return static_cast<int>(pixels * 1440.0 / dpi);
}

// Per cent of a length, rounded to the nearest whole per cent.
std::int16_t Percent(int part, int whole) {
  // A zero or negative whole gives 0 instead of a division by zero. Example: 300 of 1200 gives 25.
  if (whole <= 0) return 0;
  return static_cast<std::int16_t>(std::lround(100.0 * part / whole));
}

}  // namespace

// The serial lookup reads the key "Port<n>" in the "Rs232" section of the session's settings, and
// gives an empty text when the key is absent. It touches m_session only when it is called.
DesktopSession::DesktopSession(StartOptions options)
    : m_options(std::move(options)),
      m_printer(Q((m_options.ProgramFolder / "listing.pdf").string())),
      m_keys(platform::CreateSystemKeystrokeSink()),
      m_serial(
          [this](int port) { return m_session.Ini().ReadText("Rs232", "Port" + std::to_string(port), ""); }),
      m_session({m_prompts, m_clock, m_printer, *m_keys, m_pump, m_host},
                // TESKA_USB_BACKEND overrides the setting, so that automated runs
                // (tests, screenshots) can start without the modules' messages.
                {m_options.ProgramFolder,
                 session::BackendFromEnvironment(std::getenv("TESKA_USB_BACKEND")),
                 {},
                 nullptr,
                 &m_serial,
                 {}}) {}

// m_cell points at the workcell of the session that the DesktopSession base has already built.
MainWindow::MainWindow(StartOptions options) : DesktopSession(std::move(options)), m_cell(&m_session.Cell()) {
  setObjectName(QStringLiteral("TESKA4"));
  setWindowTitle(Q(core::kVersionCaption));
  // The prompts and the host now address this window. The destructor clears the host's target
  // again before the window goes.
  m_prompts.SetParent(this);
  m_host.Target = this;
  m_mdi = new QMdiArea(this);
  m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(m_mdi);
  resize(1200, 800);

  // The address chooser's help button shows the help contents. ProjectFiles uses this same
  // chooser.
  m_addresses = std::make_unique<QtAddressChooser>(*m_cell, this,
                                                   [this](const std::string&) { Help().ShowContents(); });
  m_files = std::make_unique<cell::ProjectFiles>(*m_cell, m_addresses.get());
  m_cueCards = std::make_unique<CueCardWindows>(*m_cell);
  m_millGraphics = std::make_unique<MillGraphicsWindow>();
  m_millGraphics->SetCell(m_cell);
  m_latheGraphics = std::make_unique<LatheGraphicsWindow>();
  m_latheGraphics->SetCell(m_cell);
  SetUpArmGraphics();
  // Start on a machine that is not online opens the graphical execution of its kind.
  m_session.CncHooks().Simulation = [this](int /*slot*/, bool lathe) {
    // The slot is not used: there is one graphical execution window for each machine kind.
    if (lathe) {
      OpenLatheSimulation();
    } else {
      OpenMillSimulation();
    }
  };
  // The small "Loading" window while a file is read.
  m_files->ReadStarting = [this](const std::string& path) {
    // The label is a tool window with only a title bar. processEvents without user input lets it
    // paint before the read blocks the event loop, while clicks and keys wait.
    auto* loading = new QLabel(QStringLiteral("  ") + Q(path) + QStringLiteral("  "), this,
                               Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    loading->setObjectName(QStringLiteral("Loading"));
    loading->setAttribute(Qt::WA_DeleteOnClose);
    loading->setWindowTitle(QStringLiteral("Loading ") + Q(path));
    loading->setMinimumWidth(360);
    loading->adjustSize();
    loading->move(geometry().center() - loading->rect().center());
    loading->show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
  m_files->ReadFinished = [this] {
    // Only a direct child named "Loading" is found and closed. WA_DeleteOnClose then frees it.
    if (auto* loading = findChild<QLabel*>(QStringLiteral("Loading"), Qt::FindDirectChildrenOnly))
      loading->close();
  };

  // The service window comes before every other window and goes after them.
  m_gate = new TickGate(this);
  // The event pump gets the gate before the service window is built on that same gate.
  m_pump.SetGate(m_gate);
  m_service = std::make_unique<ServiceWindow>(*m_gate);
  // The status link: opened by "InitLink", its status sent on the beat.
  m_service->SetCommandHandler([this](std::string_view word) {
    // The two words are tested separately with SameWord, so each command runs only its own branch.
    if (core::SameWord(word, "InitLink")) m_session.Status().OpenAll();
    if (core::SameWord(word, "Link")) {
      // OK reopens both directions with the new settings (on a new broker
      // when it changed).
      session::MqttSettings broker = m_session.LinkBroker();
      // The dialog edits the cell's link settings and a copy of the broker settings. The broker is
      // replaced only when it changed. If replacing it fails, the error is shown and the link is
      // still reopened.
      LinkOptionsDialog dialog(m_cell->Link, broker, this);
      if (dialog.exec() == QDialog::Accepted) {
        m_cell->ProjectModified = true;
        if (dialog.BrokerChanged()) {
          try {
            m_session.SetLinkBroker(broker);
          } catch (const core::IoError& e) {
            m_prompts.Message(e.what());
          }
        }
        m_session.Status().OpenAll();
      }
    }
  });
  // The outgoing status link is served first on every 250 ms beat.
  m_service->Heartbeat().SetStatusLink([this] { m_session.Status().Beat(); });
  // The recovery copy of unsaved changes looks every second.
  m_gate->Add(1000, [this] {
    // Ticks before the first activation do nothing, so no recovery copy is written while start-up
    // is still under way.
    if (m_activated) m_session.Recovery().Tick();
  });
  auto robotDialogs = std::make_unique<QtRobotDialogs>(this, &m_prompts);
  // ServiceMenus is set while the dialogs are still owned locally. The session keeps only a raw
  // pointer, which the destructor clears.
  robotDialogs->ServiceMenus = m_options.CommandLine.ServiceMenus;
  m_robotDialogs = std::move(robotDialogs);
  m_session.SetRobotDialogs(m_robotDialogs.get());
  m_cncPrompts = std::make_unique<QtCncPrompts>(this);
  m_session.SetCncPrompts(m_cncPrompts.get());
  // The compilers show their progress and ask for the text of an engraving.
  m_progress = new ProgressWindow(this);
  m_session.CncHooks().Progress = m_progress;
  // The control panel comes up after a program was sent to its machine.
  m_session.CncHooks().ControlPanel = [this](int slot) {
    // The zero timer opens the panel after the code that sent the program has returned.
    QTimer::singleShot(0, this, [this, slot] { OpenControlPanel(slot); });
  };
  m_engraveText = MakeEngraveTextSource(&m_prompts);
  m_session.CncHooks().TextSource = m_engraveText.get();

  // The view factories are registered before any window can load. The menu commands and the menu
  // bar are built after them.
  RegisterViews();
  m_commands = std::make_unique<MenuCommands>(*this);
  m_menuBar = new WindowMenuBar(menuBar(), this, *m_commands);
  // With no window active, the bar shows the menus of the nullopt case.
  m_menus = core::BuildWindowMenus(std::nullopt);
  m_menuBar->Show(m_menus);
  connect(m_mdi, &QMdiArea::subWindowActivated, this, &MainWindow::ChildActivated);

  // StartRun does nothing beyond saving the recovery copy until FirstActivation has created m_run.
  StartRun = [this](bool singleStep) {
    // The changes as they are go into the recovery copy before anything runs.
    m_session.Recovery().SaveNow();
    if (m_run) m_run->Start(singleStep);
  };

  m_prompts.SetHelpHandler([this](int topic) { Help().ShowTopic(topic); });
  // F1 shows the help for the active window, or the help contents when that window has no topic.
  auto* f1 = new QShortcut(QKeySequence::HelpContents, this);
  connect(f1, &QShortcut::activated, this, &MainWindow::ShowContextHelp);
}

MainWindow::~MainWindow() {
  // The widgets go after this body, the session after them; in between
  // nothing may call back into this half-gone window.
  m_host.Target = nullptr;
  // The session keeps raw pointers to the dialogs and prompts owned here, so they are cleared
  // before those members are destroyed.
  m_session.SetRobotDialogs(nullptr);
  m_session.SetCncPrompts(nullptr);
  // Dropping subWindowActivated keeps the deletions below from calling ChildActivated.
  disconnect(m_mdi, nullptr, this, nullptr);
  // The status window's model goes with this window's members: its view first.
  if (m_status) {
    if (MdiChild* child = ChildOf(*m_status)) delete child;
  }
  // The cue cards, the CNC graphics windows and both arm graphics views go the same way, each only
  // when it has a child.
  for (core::CueCard* card : {&m_cueCards->Mill(), &m_cueCards->Lathe(), &m_cueCards->Teska()}) {
    if (MdiChild* child = ChildOf(*card)) delete child;
  }
  if (MdiChild* child = ChildOf(*m_millGraphics)) delete child;
  if (MdiChild* child = ChildOf(*m_latheGraphics)) delete child;
  for (int view : {robots::kElevation, robots::kPlan}) {
    if (MdiChild* child = ChildOf(m_armGraphics->Window(view))) delete child;
  }
  // These hooks capture this window, so they are cleared before the session outlives it.
  m_session.CncHooks().Simulation = nullptr;
  m_session.CncHooks().Progress = nullptr;
  m_session.CncHooks().ControlPanel = nullptr;
  m_session.CncHooks().TextSource = nullptr;
}

platform::HelpBrowser& MainWindow::Help() {
  // The help browser is built on first use. With no folders given, it looks in "help" under the
  // program folder and then in "help" beside the executable.
  if (!m_help) {
    QStringList folders = m_options.HelpFolders;
    if (folders.isEmpty()) {
      folders << QDir(Q(m_options.ProgramFolder.string())).filePath(QStringLiteral("help"))
              << QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("help"));
    }
    m_help = std::make_unique<platform::HelpBrowser>(folders);
  }
  return *m_help;
}

MdiChild* MainWindow::ChildOf(const core::WindowModel& model) const {
  const auto it = m_children.find(&model);
  // Null when the model has no window here.
  return it == m_children.end() ? nullptr : it->second;
}

// Null when no sub-window is current or the current one is not an MdiChild.
MdiChild* MainWindow::ActiveChild() const { return qobject_cast<MdiChild*>(m_mdi->currentSubWindow()); }

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Only shows before the activation queue a call, and the zero timer lets the window appear
  // first. Extra queued calls return at once from the guard in FirstActivation.
  if (!m_activated) QTimer::singleShot(0, this, &MainWindow::FirstActivation);
}

QFont MainWindow::DisplayFont() const {
  const core::FontSettings& f = m_cell->Font;
  QFont font(Q(f.Face));
  // Bold and italic are on for any non-zero setting.
  font.setBold(f.Bold != 0);
  font.setItalic(f.Italic != 0);
  // A size of zero or less falls back to 10 points.
  font.setPointSizeF(f.Size > 0 ? f.Size : 10.0);
  return font;
}

void MainWindow::FirstActivation() {
  if (m_activated) return;
  m_activated = true;

  // The USB I/O layer first: find the modules or run offline.
  m_session.StartHardware();
  // The run controller comes after StartHardware. The status window is built on the tables and
  // devices of its interpreter, so it comes after the run controller.
  m_run = AttachRunController(*this);
  // A device counts as connected when ConnectionOf reports non-zero.
  m_commands->DeviceConnected = [this](int entry) { return ConnectionOf(entry) != 0; };
  language::Interpreter& run = m_run->Interpreter();
  m_status = std::make_unique<session::StatusWindow>(run.Tables(), run.Devices());
  m_status->SetCell(m_cell);
  m_panelOps = std::make_unique<session::PanelPeripherals>(*m_cell, m_session.Io(), m_session.Peripherals());
  m_status->Resized = [this] {
    if (StatusWindowView* view = StatusView()) view->ApplySettings();
  };
  // The live rows before every tick of a run, and the grid after each rebuild.
  m_run->BeforeTick = [this] { RefreshStatusWindow(); };
  // After the interpreter rebuilds its status list, an open status view refreshes.
  connect(m_run, &RunController::StatusListRebuilt, this, [this] {
    if (StatusWindowView* view = StatusView()) view->Refresh();
  });

  // Settings, demo files, palette, level, tables, colours, options and font.
  core::StartupEnvironment env;
  env.ProgramFolder = m_options.ProgramFolder;
  // The screen's fonts, the desktop's general font first: that is the font a
  // user of this platform expects when no face is configured.
  const QString general = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  env.ScreenFonts.push_back(general.toStdString());
  for (const QString& family : QFontDatabase::families()) {
    if (family != general) env.ScreenFonts.push_back(family.toStdString());
  }
  // The MDI viewport's width is passed on in twips.
  env.MainInnerWidthTwips = PixelsToTwips(m_mdi->viewport()->width(), this);
  m_session.LoadStartupSettings(env);

  const std::string& file = m_options.CommandLine.FileToOpen;
  // A project is opened when a file is named or when AskForFileAtStart is set, even with no file
  // name. Otherwise a default cell is made.
  if (!file.empty() || m_options.AskForFileAtStart) {
    OpenProject(file, true);
  } else {
    NewDefaultCell();
  }
  // Recovery is offered only after the start-up project is in place, so a recovered project
  // replaces it.
  OfferRecovery();
  m_mdi->setBackground(Qt::white);
  emit Activated();
}

void MainWindow::OfferRecovery() {
  session::Autosave& recovery = m_session.Recovery();
  const auto found = recovery.Pending();
  // Nothing is pending: no question is asked.
  if (!found) return;
  const auto ask = [this](const std::string& text) {
    return m_prompts.MessageBox(text, "TESKA", core::MsgButtons::YesNo, core::MsgIcon::Question) ==
           core::Answer::Yes;
  };
  // Yes recovers the changes inside ReplaceProject. If the read fails, the copy is kept. No leads
  // to a second question: Yes keeps the copy for later, No discards it.
  if (ask(session::Autosave::Question(*found))) {
    bool read = false;
    ReplaceProject([&] { read = recovery.Recover(); });
    AfterFileRead(read);
    if (!read) m_prompts.Message("The unsaved changes could not be read; they are kept for later.");
    return;
  }
  if (ask(session::Autosave::kKeepQuestion)) {
    recovery.KeepForLater();
  } else {
    recovery.DiscardPending();
  }
}

void MainWindow::NewDefaultCell() {
  // false: a new default cell applies no stored placements and does not reopen the status link.
  m_files->NewDefaultCell(true);
  AfterFileRead(false);
}

core::WindowModel* MainWindow::ActiveModel() const {
  MdiChild* child = ActiveChild();
  return child ? &child->Model() : nullptr;
}

void MainWindow::AfterFileRead(bool projectRead) {
  core::Workcell& cell = *m_cell;
  // At operating level 1 the cell grid is not refreshed, and the cell definition window is never
  // brought to the front below.
  if (cell.OperatingLevel != 1) RefreshCellGrid();
  // The status window follows the option the project or settings hold.
  ShowStatusWindow(cell.Options[core::option::kShowWorkcellStatus] != 0);
  SyncCueCards();
  SyncMillSimulation();
  // Only a project that was actually read brings its stored placements and sends "InitLink".
  if (projectRead) {
    ApplyStoredPlacements();
    // The project's status link opens with its cell definition.
    core::SendWindowCommand(m_service->Model(), "InitLink");
  }
  // The first CNC window, else the first robot window, else the expander
  // window, else the cell definition window comes to the front.
  core::WindowModel* front = nullptr;
  for (auto* windows : {&cell.CncWindows, &cell.RobotWindows, &cell.ExpanderWindows}) {
    for (auto& w : *windows) {
      // The first loaded window is taken, searching CNC, then robot, then expander windows. The
      // cell definition window and the first subroutine window come only after all of these.
      if (!front && w->Loaded()) front = w.get();
    }
  }
  if (!front && cell.OperatingLevel != 1 && cell.CellDefinitionWindow->Loaded())
    front = cell.CellDefinitionWindow.get();
  if (!front && cell.SubroutineWindows[0]->Loaded()) front = cell.SubroutineWindows[0].get();
  if (front) FocusWindow(*front);
  RefreshWindowMenus();
}

void MainWindow::StorePlacements() {
  const QSize area = m_mdi->viewport()->size();
  for (auto& [model, child] : m_children) {
    // Placements are kept as per cent of the MDI viewport. A minimised or maximised window is
    // stored as all zeros. Example: a child at x 300 in an area 1200 wide stores 25.
    auto& p = const_cast<core::WindowModel*>(model)->SavedPlacement;
    if (child->isMinimized() || child->isMaximized()) {
      p = {0, 0, 0, 0};
      continue;
    }
    const QRect g = child->geometry();
    p = {Percent(g.left(), area.width()), Percent(g.top(), area.height()), Percent(g.width(), area.width()),
         Percent(g.height(), area.height())};
  }
  // The status window's placement is kept under "Status", and only while it is loaded.
  if (m_status && m_status->Loaded()) m_cell->OtherPlacements["Status"] = m_status->SavedPlacement;
  m_cueCards->StorePlacements();
  m_armGraphics->StorePlacements();
}

void MainWindow::ApplyStoredPlacements() {
  const QSize area = m_mdi->viewport()->size();
  if (m_status) {
    const auto it = m_cell->OtherPlacements.find("Status");
    m_status->SavedPlacement =
        it != m_cell->OtherPlacements.end() ? it->second : std::array<std::int16_t, 4>{};
  }
  // The cue cards and arm graphics take their placements before the children below are placed.
  m_cueCards->TakePlacements();
  m_armGraphics->TakePlacements();
  for (auto& [model, child] : m_children) {
    const auto& p = model->SavedPlacement;
    if (p == std::array<std::int16_t, 4>{}) continue;  // nothing stored: the default layout stays
    // A stored left of 0 opens the window minimised, when the other values are not all zero.
    if (p[0] == 0) {
      child->showMinimized();
      continue;
    }
    child->showNormal();
    // Per cent back to pixels. Example: {25, 10, 50, 40} in a 1200 × 800 area gives 300, 80, 600,
    // 320.
    child->setGeometry(p[0] * area.width() / 100, p[1] * area.height() / 100, p[2] * area.width() / 100,
                       p[3] * area.height() / 100);
  }
}

template <typename Change>
void MainWindow::ReplaceProject(Change change) {
  // A nested call runs its change directly; the outer call's Finish shows the windows once for
  // both.
  if (m_replacingProject) {
    change();
    return;
  }
  m_replacingProject = true;
  // Finish runs on every way out, exceptions included, so the flag is reset and the held-back
  // windows are shown.
  struct Finish {
    MainWindow& Main;
    ~Finish() {
      Main.m_replacingProject = false;
      // A window shown is activated, and every activation goes over all the
      // windows; a disabled window is not. The front window is chosen after.
      for (const QPointer<MdiChild>& child : Main.m_unshown) {
        if (!child) continue;
        // Each window is disabled while it is shown and enabled again after all are shown. A
        // QPointer that was cleared because its child was deleted in the meantime is skipped.
        child->setEnabled(false);
        child->show();
      }
      for (const QPointer<MdiChild>& child : Main.m_unshown)
        if (child) child->setEnabled(true);
      Main.m_unshown.clear();
      if (Main.m_service) Main.m_service->WindowsChanged();
      Main.RefreshWindowMenus();
    }
  } finish{*this};
  // The subroutine models are compared by address and order. Reopening the same file makes new
  // models, so the breakpoints are cleared then too.
  std::vector<const core::WindowModel*> before;
  for (const auto& w : m_cell->SubroutineWindows) before.push_back(w.get());
  change();
  // Breakpoints belong to the program they were set in.
  std::vector<const core::WindowModel*> after;
  for (const auto& w : m_cell->SubroutineWindows) after.push_back(w.get());
  if (after != before) m_session.Run().Debug().ClearBreakpoints();
}

void MainWindow::NewProject() {
  // AfterFileRead runs after ReplaceProject, so the held-back windows already exist and can be
  // chosen as the front window.
  ReplaceProject([this] { m_files->NewProject(ActiveModel()); });
  AfterFileRead(false);
}

void MainWindow::OpenProject(const std::string& fileName, bool atStartUp) {
  bool read = false;
  ReplaceProject([&] { read = m_files->OpenProject(fileName, atStartUp, ActiveModel()); });
  // A read counts as a project only when the cell has a project file name afterwards.
  AfterFileRead(read && !m_cell->ProjectFileName.empty());
}

void MainWindow::SaveProject(bool withDialog) {
  // Window placements are written into the models first, so the saved file holds them.
  StorePlacements();
  m_files->SaveProject(withDialog);
}

void MainWindow::LoadWindowFile() {
  if (core::WindowModel* active = ActiveModel()) m_files->LoadDeviceFile(*active);
  // The menus are refreshed even when no window is active.
  RefreshWindowMenus();
}

void MainWindow::SaveWindowFile(bool withDialog) {
  if (core::WindowModel* active = ActiveModel()) m_files->SaveDeviceFile(*active, withDialog);
}

void MainWindow::SaveWindowFileAs(core::WindowModel& window, const std::string& suggested) {
  m_files->SaveDeviceFile(window, true, suggested);
}

QString MainWindow::LayoutKeyFor(const core::WindowModel& window) const {
  // Robot and CNC windows, and the machines' cue cards, have separate layouts at level 1 and at
  // other levels. Kinds without a key get an empty text, and PlaceWindow then leaves those windows
  // where the MDI area put them.
  const bool level1 = m_cell->OperatingLevel == 1;
  switch (window.Kind()) {
    case core::WindowKind::Robot:
      return level1 ? QStringLiteral("RobotForms1") : QStringLiteral("RobotForms2");
    case core::WindowKind::RobotXyz: return QStringLiteral("XYZ");
    case core::WindowKind::Cnc: return level1 ? QStringLiteral("CNCForms1") : QStringLiteral("CNCForms2");
    case core::WindowKind::Expander: return QStringLiteral("XBForms");
    case core::WindowKind::Subroutine: return QStringLiteral("TeskaForms");
    case core::WindowKind::CellDefinition: return QStringLiteral("CellDefinition");
    case core::WindowKind::Status: return QStringLiteral("TeskaStatus");
    case core::WindowKind::Trace: return QStringLiteral("Trace");
    case core::WindowKind::CueCard: {
      // "TeskaCue" has one layout; the machines' cards one per level.
      const auto* card = dynamic_cast<const core::CueCard*>(&window);
      // A CueCard kind whose model is not a CueCard gets no key.
      if (!card) return {};
      if (card->Role() == "TeskaCue") return Q(card->Role());
      // Example: a card whose role is R has the key R1 at level 1 and R2 at any other level.
      return Q(card->Role()) + (level1 ? QStringLiteral("1") : QStringLiteral("2"));
    }
    default: return {};
  }
}

void MainWindow::StyleContent(QWidget* content) const {
  // Only QTableWidget content is styled; any other view is left as it is.
  auto* grid = qobject_cast<QTableWidget*>(content);
  if (!grid) return;
  const auto& colours = m_cell->Colours;
  QPalette pal = grid->palette();
  // Colour table entries are stored as BGR values and converted with ColourFromBgr.
  pal.setColor(QPalette::Base, ColourFromBgr(colours[21]));
  pal.setColor(QPalette::Text, ColourFromBgr(colours[22]));
  pal.setColor(QPalette::Highlight, ColourFromBgr(colours[25]));
  pal.setColor(QPalette::HighlightedText, ColourFromBgr(colours[26]));
  grid->setPalette(pal);
  grid->setFont(DisplayFont());
}

void MainWindow::RegisterViews() {
  m_views.Register(core::WindowKind::Subroutine, [this](core::WindowModel& window) -> QWidget* {
    // Each factory checks the model's actual type and gives null when it does not match.
    auto* editor = dynamic_cast<language::SubroutineEditor*>(&window);
    if (!editor) return nullptr;
    // Breakpoints move with the lines they are on.
    editor->LinesShifted = [this, editor](int from, int delta) {
      m_session.Run().Debug().ShiftLines(editor->Slot(), from, delta);
    };
    return CreateSubroutineView(*editor, *m_cell, nullptr, &m_session.Run().Debug());
  });
  m_views.Register(core::WindowKind::CellDefinition, [this](core::WindowModel& window) -> QWidget* {
    auto* editor = dynamic_cast<cell::CellDefinitionEditor*>(&window);
    if (!editor) return nullptr;
    // The editor's grid is refreshed before the view is built on it.
    editor->RefreshCellGrid();
    QWidget* view = CreateCellDefinitionView(*editor, *m_cell, nullptr);
    if (auto* grid = qobject_cast<CellDefinitionView*>(view)) {
      connect(grid, &CellDefinitionView::SelectionChanged, this, &MainWindow::RefreshWindowMenus);
      // The workcell marked itself modified as the panel changed it.
      connect(grid, &CellDefinitionView::CellChanged, this, &MainWindow::RefreshWindowMenus);
    }
    return view;
  });
  m_views.Register(core::WindowKind::Robot, [this](core::WindowModel& window) -> QWidget* {
    auto* editor = dynamic_cast<robots::RobotProgramEditor*>(&window);
    return editor ? CreateRobotView(*editor, m_gate, nullptr) : nullptr;
  });
  m_views.Register(core::WindowKind::RobotXyz, [this](core::WindowModel& window) -> QWidget* {
    auto* xyz = dynamic_cast<robots::XyzWindowModel*>(&window);
    return xyz ? new XyzWindow(*xyz, *m_cell, m_prompts) : nullptr;
  });
  m_views.Register(core::WindowKind::Cnc, [this](core::WindowModel& window) -> QWidget* {
    auto* editor = dynamic_cast<cnc::CncProgramEditor*>(&window);
    return editor ? CreateCncView(*editor, m_cell, nullptr) : nullptr;
  });
  m_views.Register(core::WindowKind::Status, [this](core::WindowModel& window) -> QWidget* {
    // Only the one status model gets this view, and only once the run controller exists.
    if (&window != m_status.get() || !m_run) return nullptr;
    auto* view = new StatusWindowView(m_run->Interpreter().Tables().Status, *m_cell);
    // The service window's panel tick refreshes the status rows and the view.
    m_service->JoinPanelTick(view, [this] { RefreshStatusWindow(); });
    return view;
  });
  m_views.Register(core::WindowKind::Trace, [this](core::WindowModel& window) -> QWidget* {
    auto* trace = dynamic_cast<session::TraceLog*>(&window);
    return trace ? new TraceView(*trace, *m_cell) : nullptr;
  });
  m_views.Register(core::WindowKind::Expander, [this](core::WindowModel& window) -> QWidget* {
    auto* view = new ExpanderView(
        window, *m_cell, [this](int entry) { return ConnectionOf(entry); }, m_gate);
    // The caption refresh looks up the child on every call and does nothing while no child is
    // registered.
    view->CaptionChanged = [this, &window] {
      if (MdiChild* child = ChildOf(window)) child->RefreshCaption();
    };
    // One tick at creation shows the current state before the first timer fires.
    view->Tick();
    return view;
  });
  m_views.Register(core::WindowKind::CueCard, [this](core::WindowModel& window) -> QWidget* {
    auto* card = dynamic_cast<core::CueCard*>(&window);
    return card ? new CueCardView(*card, m_cell) : nullptr;
  });
  m_views.Register(core::WindowKind::CncGraphics, [this](core::WindowModel& window) -> QWidget* {
    // Both graphical executions share the CncGraphics kind and are told apart by address.
    if (&window == m_latheGraphics.get()) return CreateLatheSimulationView();
    if (&window != m_millGraphics.get()) return nullptr;
    MillSimulationHooks hooks;
    FillGraphicsHooks(hooks, *m_millGraphics);
    hooks.FontFolder = m_options.ProgramFolder;
    return new MillSimulationView(*m_millGraphics, std::move(hooks));
  });
  m_views.Register(core::WindowKind::RobotGraphics,
                   [this](core::WindowModel& window) { return m_armGraphics->CreateView(window); });
  // A kind without a factory gets the placeholder grid.
  m_views.SetFallback([this](core::WindowModel& window) { return CreatePlaceholderGrid(window); });
}

QWidget* MainWindow::CreatePlaceholderGrid(core::WindowModel& window) {
  // A grid in the program colours; each window kind brings its own view later.
  auto* grid = new QTableWidget;
  QStringList headers;
  switch (window.Kind()) {
    case core::WindowKind::Subroutine:
      headers = {QStringLiteral("Label"), QStringLiteral("Statement")};
      break;
    case core::WindowKind::CellDefinition:
      headers = {QStringLiteral("Device"), QStringLiteral("Connection")};
      break;
    default: headers = {QStringLiteral("Line"), QStringLiteral("Program")}; break;
  }
  grid->setColumnCount(static_cast<int>(headers.size()));
  grid->setHorizontalHeaderLabels(headers);
  // One empty row, not editable, in the cell's colours and font.
  grid->setRowCount(1);
  grid->verticalHeader()->setVisible(false);
  grid->horizontalHeader()->setStretchLastSection(true);
  grid->setColumnWidth(0, 120);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StyleContent(grid);
  return grid;
}

void MainWindow::PlaceWindow(MdiChild& child) {
  // Minimised, maximised and keyless children keep the geometry they have.
  if (child.isMinimized() || child.isMaximized() || child.LayoutKey.isEmpty()) return;
  try {
    // The stored layout is turned into pixels within the viewport. A read error is shown in the
    // status bar for five seconds.
    const auto layout = core::ReadWindowLayout(m_session.Ini(), child.LayoutKey.toStdString());
    if (!layout) return;
    const QSize area = m_mdi->viewport()->size();
    const core::PixelRect r = core::PlaceRect(*layout, area.width(), area.height());
    child.setGeometry(r.X, r.Y, r.Width, r.Height);
  } catch (const core::TeskaError& e) {
    statusBar()->showMessage(Q(e.what()), 5000);
  }
}

void MainWindow::FocusWindow(core::WindowModel& model) {
  MdiChild* child = ChildOf(model);
  if (!child) return;
  // A minimised window is restored before it is activated, and the keyboard focus goes to its
  // view.
  if (child->isMinimized()) child->showNormal();
  m_mdi->setActiveSubWindow(child);
  child->widget()->setFocus();
}

void MainWindow::WindowLoaded(core::WindowModel& window) {
  // A model that already has a window is not loaded a second time.
  if (ChildOf(window)) return;
  auto* child =
      new MdiChild(window, m_views.Create(window), [this, &window] { return UserMayClose(window); });
  child->LayoutKey = LayoutKeyFor(window);
  if (auto* robot = qobject_cast<RobotView*>(child->widget())) {
    connect(robot, &RobotView::CaptionChanged, child, &MdiChild::RefreshCaption);
    connect(robot, &RobotView::Ticked, this,
            [this, slot = window.Slot()] { m_armGraphics->RobotTicked(slot); });
  }
  if (auto* cnc = qobject_cast<CncView*>(child->widget())) {
    connect(cnc, &CncView::ProgramChanged, child, &MdiChild::RefreshCaption);
    StartCncTicks(*child, *cnc);
  }
  if (auto* card = qobject_cast<CueCardView*>(child->widget())) card->FollowActivation(child);
  // The cue cards follow the machines' windows.
  if (window.Kind() == core::WindowKind::Cnc && !m_replacingProject)
    QTimer::singleShot(0, this, [this] { SyncCueCards(); });
  // For most kinds this returns at once until the child's menus are first requested.
  BuildOwnMenus(*child);
  m_mdi->addSubWindow(child);
  m_children[&window] = child;
  PlaceWindow(*child);
  // An expander window stands for its board and opens minimised.
  const bool minimised = window.Kind() == core::WindowKind::Expander;
  // During a replacement, windows other than expanders wait in m_unshown for ReplaceProject to
  // show them. Expanders are shown minimised at once.
  if (m_replacingProject && !minimised) {
    m_unshown.emplace_back(child);
    return;
  }
  if (minimised) {
    child->showMinimized();
  } else {
    child->show();
  }
  if (m_service) m_service->WindowsChanged();
  RefreshWindowMenus();
}

void MainWindow::StartCncTicks(MdiChild& child, CncView& view) {
  core::WindowModel& window = child.Model();
  const auto slot = static_cast<std::size_t>(window.Slot());
  // A slot beyond the machine list counts as kind 0 and is unloaded like any kind other than mill
  // or lathe.
  const std::int16_t kind = slot < m_cell->CncMachines.size() ? m_cell->CncMachines[slot].Kind : 0;
  if (kind != core::kind::kQuarnMill && kind != core::kind::kQuarnLathe) {
    // Once the loading is over the window goes again.
    QTimer::singleShot(0, this, [this, &window] {
      m_prompts.Message("Cockup - On the Mill load front");
      m_cell->UnloadWindow(window);
    });
    return;
  }
  // The ticker is parented to the child and goes with it. It asks for the shared CNC control by
  // slot on every call.
  new CncWindowTicker([this, s = window.Slot()] { return m_session.SharedCncControl(s); }, m_gate, &view,
                      [c = &child] { c->RefreshCaption(); }, &child);
}

void MainWindow::BuildOwnMenus(MdiChild& child) {
  if (auto* robot = dynamic_cast<robots::RobotProgramEditor*>(&child.Model())) {
    // Robot and CNC menus are rebuilt only once they have been built; the old menus are deleted
    // first.
    if (!child.OwnMenusBuilt) return;
    qDeleteAll(child.OwnMenus);
    child.OwnMenus = BuildRobotMenus(
        *robot,
        [c = &child] {
          if (auto* view = qobject_cast<RobotView*>(c->widget())) view->Refresh();
          c->RefreshCaption();
        },
        &child, [this, robot](bool singleStep) { RunRobotSequence(*m_cell, *robot, singleStep, this); });
    return;
  }
  if (auto* cnc = dynamic_cast<cnc::CncProgramEditor*>(&child.Model())) {
    if (!child.OwnMenusBuilt) return;
    qDeleteAll(child.OwnMenus);
    CncRunMenuHooks run;
    // The CNC control is looked up by slot on every call.
    run.Control = [this, slot = cnc->Slot()] { return m_session.CncControl(slot); };
    run.AfterStart = [this, cnc] { FocusWindow(*cnc); };
    child.OwnMenus = BuildCncMenus(
        *cnc,
        [c = &child] {
          if (auto* view = qobject_cast<CncView*>(c->widget())) view->Refresh();
          c->RefreshCaption();
        },
        &child, &run);
    return;
  }
  if (&child.Model() == m_millGraphics.get()) {
    // The graphics windows use menus made by their own views, and none are deleted here.
    if (auto* view = qobject_cast<MillSimulationView*>(child.widget())) child.OwnMenus = view->Menus();
    return;
  }
  if (&child.Model() == m_latheGraphics.get()) {
    if (auto* view = qobject_cast<LatheSimulationView*>(child.widget())) child.OwnMenus = view->Menus();
    return;
  }
  if (auto* view = qobject_cast<ArmGraphicsView*>(child.widget())) {
    child.OwnMenus = view->Menus();
    return;
  }
  auto* editor = dynamic_cast<language::SubroutineEditor*>(&child.Model());
  if (!editor) return;
  // Locked is set on every call, before the check on whether the menus were built.
  child.Locked = [editor] { return editor->EditLock; };
  // The menus themselves are built when the window is first active: a project
  // of many subroutines would otherwise build them all at once.
  if (!child.OwnMenusBuilt) return;
  qDeleteAll(child.OwnMenus);
  SubroutineMenuHooks hooks;
  hooks.StartRun = [this](bool singleStep) {
    if (StartRun) StartRun(singleStep);
  };
  hooks.SubroutinesChanged = [this] {
    // Queued: the menus are rebuilt, the one whose item was chosen among them.
    QTimer::singleShot(0, this, [this] { SubroutinesChanged(); });
  };
  hooks.EditLockChanged = [c = &child] { c->RefreshCaption(); };
  // "&Link..." asks the service window for the status link's options.
  hooks.LinkOptions = [this] { core::SendWindowCommand(m_service->Model(), "Link"); };
  const int slot = editor->Slot();
  hooks.ToggleBreakpoint = [this, slot](int line) { m_session.Run().Debug().ToggleBreakpoint(slot, line); };
  hooks.RunToCursor = [this, slot](int line) {
    // Run to cursor does nothing until the run controller exists.
    if (RunController* runs = Runs()) runs->StartToCursor(slot, line);
  };
  child.OwnMenus = BuildSubroutineMenus(*editor, *m_cell, m_prompts, hooks, &child);
}

const QList<QMenu*>& MainWindow::OwnMenusOf(MdiChild& child) {
  // The first request builds the menus; later requests return the ones already built.
  if (!child.OwnMenusBuilt) {
    child.OwnMenusBuilt = true;
    BuildOwnMenus(child);
  }
  return child.OwnMenus;
}

void MainWindow::SubroutinesChanged() {
  {
    // Captions and the rename and remove items name the subroutines.
    for (auto& [model, other] : m_children) {
      if (model->Kind() != core::WindowKind::Subroutine) continue;
      other->RefreshCaption();
      // For a child whose menus were never built, this call only resets Locked.
      BuildOwnMenus(*other);
    }
    const auto current = static_cast<std::size_t>(m_cell->CurrentSubroutine);
    // The current subroutine's window is brought to the front when its index is in range.
    if (current < m_cell->SubroutineWindows.size()) FocusWindow(*m_cell->SubroutineWindows[current]);
    RefreshWindowMenus();
  }
}

void MainWindow::WindowUnloaded(core::WindowModel& window) {
  const auto it = m_children.find(&window);
  if (it == m_children.end()) return;
  MdiChild* child = it->second;
  // The entry is erased first, so ChildOf no longer finds the child during the steps below. The
  // flag marks this close as one made from code.
  m_children.erase(it);
  child->m_closingFromCode = true;
  if (window.Kind() == core::WindowKind::Robot) m_armGraphics->RobotWindowClosed(window.Slot());
  if (window.Kind() == core::WindowKind::Cnc) {
    // The simulation views drop what they hold about this CNC window.
    if (MillSimulationView* view = MillSimulation()) view->Forget(window);
    if (LatheSimulationView* view = LatheSimulation()) view->Forget(window);
  }
  if (window.Kind() == core::WindowKind::Cnc && !m_replacingProject) {
    // Queued, so the cue cards and simulations are synced after the unload is complete.
    QTimer::singleShot(0, this, [this] {
      SyncCueCards();
      SyncMillSimulation();
    });
  }
  if (m_replacingProject) {
    // Nothing of the window is running: the project is replaced from the main
    // window's own menus and calls.
    delete child;
    return;
  }
  // The view goes now: the model it shows may be freed right after this.
  delete child->widget();
  m_mdi->removeSubWindow(child);
  // The child is removed from the MDI area now and deleted later from the event loop.
  child->deleteLater();
  if (m_service) m_service->WindowsChanged();
  RefreshWindowMenus();
}

void MainWindow::SetMainTitle(std::string_view title) { setWindowTitle(Q(title)); }

StatusWindowView* MainWindow::StatusView() const {
  MdiChild* child = m_status ? ChildOf(*m_status) : nullptr;
  return child ? qobject_cast<StatusWindowView*>(child->widget()) : nullptr;
}

void MainWindow::ShowStatusWindow(bool show) {
  if (!m_status) return;
  // Single-device operation has no status list and no status window.
  if (!show || m_cell->OperatingLevel == 1) {
    m_cell->UnloadWindow(*m_status);
    return;
  }
  if (m_status->Loaded()) return;
  // The status list and model are rebuilt before the load, so the view the factory builds starts
  // on current rows.
  RebuildStatusTables();
  m_status->Refresh();
  m_cell->LoadWindow(*m_status);
  RefreshStatusWindow();
}

void MainWindow::SyncCueCards() { m_cueCards->Sync(); }

MillSimulationView* MainWindow::MillSimulation() const {
  MdiChild* child = ChildOf(*m_millGraphics);
  return child ? qobject_cast<MillSimulationView*>(child->widget()) : nullptr;
}

void MainWindow::OpenMillSimulation() {
  // The window is loaded if needed. If no child appears, nothing else is done. Otherwise the
  // window is shown, focused and sent the "Exe" command.
  if (!m_millGraphics->Loaded()) m_cell->LoadWindow(*m_millGraphics);
  MdiChild* child = ChildOf(*m_millGraphics);
  if (!child) return;
  child->show();
  FocusWindow(*m_millGraphics);
  core::SendWindowCommand(*m_millGraphics, "Exe");
}

void MainWindow::SyncMillSimulation() {
  // Each graphical execution goes with the last window of its machine kind.
  const auto& machines = m_cell->CncMachines;
  const auto& windows = m_cell->CncWindows;
  // True when a machine of that kind has a loaded window, at a slot that both lists bound.
  const auto anyOf = [&](std::int16_t kind) {
    for (std::size_t slot = 0; slot < windows.size() && slot < machines.size(); ++slot) {
      if (machines[slot].Kind == kind && windows[slot]->Loaded()) return true;
    }
    return false;
  };
  // Each graphical execution is unloaded when no window of its machine kind is loaded.
  if (m_latheGraphics->Loaded() && !anyOf(core::kind::kQuarnLathe)) m_cell->UnloadWindow(*m_latheGraphics);
  if (!m_millGraphics->Loaded()) return;
  if (anyOf(core::kind::kQuarnMill)) return;
  m_cell->UnloadWindow(*m_millGraphics);
}

LatheSimulationView* MainWindow::LatheSimulation() const {
  MdiChild* child = ChildOf(*m_latheGraphics);
  return child ? qobject_cast<LatheSimulationView*>(child->widget()) : nullptr;
}

void MainWindow::OpenLatheSimulation() {
  if (!m_latheGraphics->Loaded()) m_cell->LoadWindow(*m_latheGraphics);
  MdiChild* child = ChildOf(*m_latheGraphics);
  if (!child) return;
  child->show();
  FocusWindow(*m_latheGraphics);
  core::SendWindowCommand(*m_latheGraphics, "Exe");
}

core::Progress& MainWindow::Progress() { return *m_progress; }

void MainWindow::FillGraphicsHooks(CncGraphicsHooks& hooks, CncGraphicsWindow& window) {
  hooks.Cell = m_cell;
  hooks.Prompts = &m_prompts;
  hooks.Gate = m_gate;
  hooks.ShowGrid = [this](cnc::CncProgramEditor& program, bool wholeRows) {
    MdiChild* child = ChildOf(program);
    auto* view = child ? qobject_cast<CncView*>(child->widget()) : nullptr;
    if (!view) return;
    // The grid switches between selecting whole rows and single cells.
    view->setSelectionBehavior(wholeRows ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    view->Refresh();
  };
  hooks.Raise = [this, &window](cnc::CncProgramEditor& program) {
    // The program's window is raised first and the graphics window after it, so the graphics stay
    // on top.
    if (MdiChild* child = ChildOf(program)) child->raise();
    if (MdiChild* child = ChildOf(window)) child->raise();
  };
  hooks.Close = [this, &window] {
    // Queued, so the unload runs after the view's handler has returned.
    QTimer::singleShot(0, this, [this, &window] { m_cell->UnloadWindow(window); });
  };
  hooks.CaptionChanged = [this, &window] {
    if (MdiChild* child = ChildOf(window)) child->RefreshCaption();
  };
}

QWidget* MainWindow::CreateLatheSimulationView() {
  LatheSimulationHooks hooks;
  FillGraphicsHooks(hooks, *m_latheGraphics);
  // The tool homes the lathe holds, as its compile uses them; a lathe the
  // driver has no offsets for yet runs on the set-up's defaults.
  hooks.Calibration = [this](int entry) -> std::optional<core::LatheRecord> {
    core::MachineDriver* driver = m_cell->Services().driver;
    // Without a driver there are no offsets. A record still equal to a default record also counts
    // as having none.
    if (!driver) return std::nullopt;
    core::LatheRecord record;
    driver->ReadLatheCalib(static_cast<std::int16_t>(entry), record);
    if (record == core::LatheRecord{}) return std::nullopt;
    return record;
  };
  return new LatheSimulationView(*m_latheGraphics, std::move(hooks));
}

void MainWindow::CloseStatusWindow() {
  if (m_status) m_cell->UnloadWindow(*m_status);
}

void MainWindow::RefreshStatusWindow() {
  if (!m_status || !m_status->Loaded()) return;
  m_status->Refresh();
  if (StatusWindowView* view = StatusView()) view->Refresh();
}

std::int16_t MainWindow::ConnectionOf(int entry) {
  // An entry outside the device list or beyond the channel count reads as not connected.
  if (entry < 0 || entry >= static_cast<int>(m_cell->Devices.size()) || entry >= hardware::kChannelCount)
    return 0;
  // An arm without a module reads as not connected: reading it would be a
  // port fault.
  if (!session::ChannelReachable(m_session.Io(), static_cast<std::int16_t>(entry))) return 0;
  hardware::RobotStatus status{};
  m_session.Io().ReadRobotStatus(static_cast<std::int16_t>(entry), status);
  // The connection word of the robot status is the result.
  return status[hardware::status::kConnection];
}

void MainWindow::OpenTestPanel(int entry) {
  if (entry < 0 || entry >= static_cast<int>(m_cell->Devices.size()) || entry >= hardware::kChannelCount)
    return;
  hardware::RobotStatus status{};
  // An unreachable channel leaves the status all zeros, so the layout is chosen with controller
  // kind 0.
  if (session::ChannelReachable(m_session.Io(), static_cast<std::int16_t>(entry)))
    m_session.Io().ReadRobotStatus(static_cast<std::int16_t>(entry), status);
  const auto layout = TestPanelLayout(m_cell->Devices[static_cast<std::size_t>(entry)].Kind,
                                      status[hardware::status::kControllerKind]);
  InterfaceTestPanel panel(m_session.Io(), *m_cell, m_prompts, entry, layout, this, m_service.get());
  CentreDialog(panel, *this);
  // The panel is modal and goes when this call ends.
  panel.exec();
}

void MainWindow::OpenControlPanel(int cncSlot) {
  // A slot out of range opens nothing.
  if (cncSlot < 0 || cncSlot >= static_cast<int>(m_cell->CncMachines.size())) return;
  const cnc::CncMachineServices& s = m_session.CncServices();
  auto panel = std::make_unique<cnc::CncPanel>(
      *m_cell, cncSlot, cnc::CncPanel::Services{s.Io, s.Driver, &m_prompts, s.Clock, &m_session.Ini()});
  OpenCncPanel(std::move(panel), m_options.CommandLine.ServiceMenus, *this, m_service.get());
}

void MainWindow::RebuildStatusTables() {
  if (m_run) m_run->Interpreter().RebuildStatusList();
}

void MainWindow::OpenSubDevicePanel(int index) {
  // The lines a device offers follow the controller it reports; a device that
  // does not answer has reported nothing.
  auto reported = [this](int device) -> std::optional<std::int16_t> {
    if (device < 0 || device >= static_cast<int>(m_cell->Devices.size())) return std::nullopt;
    hardware::RobotStatus status{};
    m_session.Io().ReadRobotStatus(static_cast<std::int16_t>(device), status);
    // A device is taken as not answering when the connection word or the controller kind is 0.
    if (status[hardware::status::kConnection] == 0 || status[hardware::status::kControllerKind] == 0) {
      return std::nullopt;
    }
    return status[hardware::status::kControllerKind];
  };
  PanelContext context;
  context.Operations = m_panelOps.get();
  context.Clock = &m_session.Clock();
  context.Events = &m_pump;
  context.Service = m_service.get();
  // The panel context carries the peripherals, clock, event pump and service window for the
  // sub-device panel.
  ui::OpenSubDevicePanel(*m_cell, index, this, reported, context);
}

void MainWindow::RefreshCellGrid() {
  cell::CellDefinitionEditor* editor = CellEditorOf(*m_cell);
  if (!editor) return;
  editor->RefreshCellGrid();
  if (MdiChild* child = ChildOf(*editor)) {
    if (auto* view = qobject_cast<CellDefinitionView*>(child->widget())) view->Refresh();
  }
  RefreshWindowMenus();
}

void MainWindow::RunCellMenu(int index) {
  cell::CellDefinitionEditor* editor = CellEditorOf(*m_cell);
  if (!editor) return;
  QtAddressChooser chooser(*m_cell, this, [this](const std::string&) { Help().ShowContents(); });
  // The grid is refreshed only when the menu item reports a change.
  if (RunCellMenuItem(*editor, index, chooser)) RefreshCellGrid();
}

void MainWindow::RunCellEditMenu(int index) {
  cell::CellDefinitionEditor* editor = CellEditorOf(*m_cell);
  core::WindowModel* active = ActiveModel();
  if (!editor || !active) return;
  // The cell edit items act only while a cell definition window or a subroutine window is active.
  if (active->Kind() != core::WindowKind::CellDefinition && active->Kind() != core::WindowKind::Subroutine)
    return;
  if (RunCellEditMenuItem(*editor, index)) RefreshCellGrid();
}

void MainWindow::ChildActivated(QMdiSubWindow* /*window*/) {
  // The last activated child stays current while the main window itself is
  // inactive (a dialog is open), so its menus stay too.
  if (MdiChild* child = ActiveChild()) {
    // The activated window's model becomes the workcell's current one.
    m_cell->MakeCurrent(child->Model());
    // A machine's window brings the cue card of its kind to the top, without
    // activating it.
    const core::WindowModel& model = child->Model();
    if (model.Kind() == core::WindowKind::Cnc) {
      const auto& machines = m_cell->CncMachines;
      const auto slot = static_cast<std::size_t>(model.Slot());
      // A slot outside the machine list brings no cue card forward.
      core::CueCard* card = slot < machines.size() ? m_cueCards->CardOf(machines[slot].Kind) : nullptr;
      if (MdiChild* cardChild = card ? ChildOf(*card) : nullptr) cardChild->raise();
      // Likewise its graphical execution.
      if (slot < machines.size() && machines[slot].Kind == core::kind::kQuarnMill) {
        if (MdiChild* simulation = ChildOf(*m_millGraphics)) simulation->raise();
      }
      if (slot < machines.size() && machines[slot].Kind == core::kind::kQuarnLathe) {
        if (MdiChild* simulation = ChildOf(*m_latheGraphics)) simulation->raise();
      }
    }
    if (&model == m_millGraphics.get()) {
      if (MillSimulationView* view = MillSimulation()) view->Activated();
    }
    // With the graphics shown, the robot activated becomes the graphics robot.
    if (model.Kind() == core::WindowKind::Robot) {
      const int entry = core::DeviceEntryOfWindow(*m_cell, model);
      // Queued, so the arm graphics follow the robot after the activation is over.
      QTimer::singleShot(0, this, [this, entry] { m_armGraphics->RobotActivated(entry); });
    }
    if (&model == m_latheGraphics.get()) {
      if (LatheSimulationView* view = LatheSimulation()) view->Activated();
    }
  }
  RefreshWindowMenus();
}

void MainWindow::RefreshWindowMenus() {
  // Queued: menus may be rebuilt from a handler of one of their own items.
  if (m_menusQueued) return;
  m_menusQueued = true;
  QTimer::singleShot(0, this, [this] {
    m_menusQueued = false;
    MdiChild* child = ActiveChild();
    if (!child) {
      m_menus = core::BuildWindowMenus(std::nullopt);
      m_menuBar->Show(m_menus);
      return;
    }
    core::Workcell& cell = *m_cell;
    const core::WindowModel& model = child->Model();
    const int entry = core::DeviceEntryOfWindow(cell, model);
    // The name is empty when the window belongs to no device.
    const std::string name = entry >= 0 ? cell.Devices[static_cast<std::size_t>(entry)].Name : std::string();
    m_menus = core::BuildWindowMenus(model.Kind(), name);
    // The level is read from "Level" in the "PulseBoard" section, 2 when absent, and clamped.
    const int iniLevel = core::ClampLevel(m_session.Ini().ReadInt("PulseBoard", "Level", 2));
    core::RefreshWindowMenus(cell, model.Kind(), iniLevel, m_menus);
    if (cell::CellDefinitionEditor* editor = CellEditorOf(cell)) {
      ApplyCellMenuState(editor->UpdateCellMenu(CellMenuOwnerOf(model.Kind())), model.Kind(), m_menus);
    }
    // This may build the child's own menus for the first time.
    m_menuBar->Show(m_menus, OwnMenusOf(*child));
    if (model.Kind() == core::WindowKind::Robot) {
      // For a robot window, the arm jam items are added to the "&Options" menu after the bar is
      // shown.
      if (QMenu* options = m_menuBar->FindMenu(QStringLiteral("&Options")))
        AddArmJamItems(*options, cell, m_session.Hardware().Io(), m_prompts);
    }
  });
}

void MainWindow::BroadcastResize() {
  std::vector<core::WindowModel*> windows;
  for (auto& [model, child] : m_children) windows.push_back(const_cast<core::WindowModel*>(model));
  core::BroadcastResize(m_cell->StartingUp, windows);
  // While the cell is starting up, only the broadcast is done, without restyling.
  if (m_cell->StartingUp) return;
  for (auto& [model, child] : m_children) {
    StyleContent(child->widget());
    if (auto* view = qobject_cast<CellDefinitionView*>(child->widget())) view->ApplySettings();
    if (auto* view = qobject_cast<SubroutineView*>(child->widget())) view->ApplySettings();
    if (auto* view = qobject_cast<StatusWindowView*>(child->widget())) view->ApplySettings();
  }
  // The subroutine grids' selected and running rows take the new colours too.
  if (m_run) m_run->RestyleGrids();
}

std::optional<int> MainWindow::HelpTopicOfActiveWindow() const {
  MdiChild* child = ActiveChild();
  if (!child) return std::nullopt;
  const core::WindowModel& model = child->Model();
  if (const auto* editor = dynamic_cast<const language::SubroutineEditor*>(&model)) {
    // The statement of the current line, as the statement entry and the error
    // window open it.
    const auto* grid = qobject_cast<const QAbstractItemView*>(child->widget());
    // Grid rows count from 0 and editor lines from 1. Example: row 0 reads Line(1), and an empty
    // statement gives no topic.
    const int row = grid ? grid->currentIndex().row() : -1;
    if (row >= 0 && row < editor->LineCount() &&
        language::StmtOf(editor->Line(row + 1)) != language::Stmt::Empty) {
      // A statement's help topic is its index.
      return editor->Line(row + 1).Statement;
    }
    return std::nullopt;
  }
  if (const auto* card = dynamic_cast<const core::CueCard*>(&model)) return card->HelpTopic();
  if (model.Kind() == core::WindowKind::Cnc) {
    const auto& machines = m_cell->CncMachines;
    if (model.Slot() >= 0 && model.Slot() < static_cast<int>(machines.size())) {
      // A lathe gets the lathe window topic; every other machine kind gets the mill window topic.
      return machines[static_cast<std::size_t>(model.Slot())].Kind == core::kind::kQuarnLathe
                 ? core::help::kLatheWindow
                 : core::help::kMillWindow;
    }
  }
  return std::nullopt;
}

void MainWindow::ShowContextHelp() {
  if (const auto topic = HelpTopicOfActiveWindow()) {
    Help().ShowTopic(*topic);
  } else {
    Help().ShowContents();
  }
}

bool MainWindow::UserMayClose(core::WindowModel& window) {
  core::Workcell& cell = *m_cell;
  switch (window.Kind()) {
    case core::WindowKind::Robot:
    case core::WindowKind::Cnc:
    case core::WindowKind::Expander: {
      const int entry = core::DeviceEntryOfWindow(cell, window);
      // A window with no device entry may always close; otherwise the workcell decides.
      return entry < 0 || cell.UserClosesDeviceWindow(entry);
    }
    case core::WindowKind::Subroutine: {
      const int slot = window.Slot();
      if (slot == 0) {
        m_prompts.Message("Main can't be deleted");
        return false;
      }
      // The question and the removal come once the close event is over: the
      // window is unloaded from code, never from inside its own close.
      QTimer::singleShot(0, this, [this, slot] {
        if (language::RemoveSubroutine(*m_cell, slot, m_prompts)) SubroutinesChanged();
      });
      return false;
    }
    case core::WindowKind::CellDefinition:
      m_prompts.Message("Cell Definition window can't be deleted");
      return false;
    case core::WindowKind::Status:
      // Closing it by hand switches the option off; the window is unloaded
      // from code once the close event is over.
      m_cell->Options[core::option::kShowWorkcellStatus] = 0;
      QTimer::singleShot(0, this, [this] { ShowStatusWindow(false); });
      return false;
    case core::WindowKind::CncGraphics:
      // The window hides; its run waits for the next Start.
      if (&window == m_latheGraphics.get()) {
        if (LatheSimulationView* view = LatheSimulation()) view->Pause();
      } else if (MillSimulationView* view = MillSimulation()) {
        view->Pause();
      }
      // The CNC graphics windows are the one case here where the user's own close goes ahead,
      // after the run is paused.
      return true;
    case core::WindowKind::RobotGraphics:
      // Closing either view by hand switches the graphics off.
      m_cell->Options[core::option::kShowDeviceGraphics] = 0;
      // Turning the option off and the queued close take down both arm graphics views together.
      QTimer::singleShot(0, this, [this] { ShowArmGraphics(false); });
      return false;
    case core::WindowKind::RobotXyz:
      // The robot's XYZ window is unloaded from code, which clears XyzOpen.
      QTimer::singleShot(0, this, [this, &window] { m_cell->UnloadWindow(window); });
      return false;
    case core::WindowKind::CueCard:
      // Likewise for a cue card: its Options item goes off.
      m_cueCards->ClosedByUser(window);
      QTimer::singleShot(0, this, [this] { SyncCueCards(); });
      return false;
    default: return true;
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A run ends before anything else goes.
  if (m_run && m_run->Interpreter().Running()) m_run->End();
  // The discard question is asked only after activation and before the settings are written;
  // refusing it keeps the window open.
  if (m_activated && !m_settingsWritten && !m_files->ConfirmDiscard(ActiveModel())) {
    event->ignore();
    return;
  }
  // ProjectModified is cleared so that later close checks ask no second time.
  m_cell->ProjectModified = false;
  // A normal end: no copy of changes is left for recovery.
  if (m_activated) m_session.Recovery().Discard();
  // The settings are written once. The service window is destroyed first, and a write error is
  // shown without stopping the close.
  if (!m_settingsWritten && m_activated) {
    // The service window goes after the save prompt, before the settings.
    m_service.reset();
    try {
      core::WriteShutdownSettings(*m_cell, m_session.Ini());
    } catch (const core::TeskaError& e) {
      m_prompts.Message(e.what(), "TESKA", core::MsgIcon::Exclamation);
    }
    m_settingsWritten = true;
  }
  // The help browser, if one was made, is closed with the main window.
  if (m_help) m_help->close();
  event->accept();
}

// --- Robot graphics -------------------------------------------------------------------

void MainWindow::SetUpArmGraphics() {
  // The arm graphics get the settings, prompts, help, focus and calibration through these hooks.
  ArmGraphicsHooks hooks;
  hooks.Ini = &m_session.Ini();
  hooks.Prompts = &m_prompts;
  hooks.ServiceMenus = m_options.CommandLine.ServiceMenus;
  hooks.Help = [this](int topic) { Help().ShowTopic(topic); };
  hooks.Focus = [this](core::WindowModel& window) { FocusWindow(window); };
  hooks.DialogParent = this;
  // The graphics windows ask the reference question and send "NewPos" themselves.
  hooks.Calibrate = [this](int entry) {
    // An entry outside the device list starts no calibration.
    if (entry < 0 || static_cast<std::size_t>(entry) >= m_cell->Devices.size()) return;
    RunRobotCalibration(*m_cell, m_cell->Devices[static_cast<std::size_t>(entry)].TableIndex, m_prompts,
                        this);
  };
  m_armGraphics = std::make_unique<ArmGraphicsWindows>(*m_cell, std::move(hooks));
}

void MainWindow::LoadGraphicsWindows() { m_armGraphics->Show(); }

void MainWindow::ShowArmGraphics(bool show) {
  if (!show) {
    m_armGraphics->Close();
    return;
  }
  // Showing the graphics makes the current robot the graphics robot, when its slot is in range and
  // its Free is 0.
  m_armGraphics->Show();
  // The robot last active becomes the graphics robot.
  const auto slot = static_cast<std::size_t>(m_cell->CurrentRobot);
  if (slot < m_cell->Robots.size() && m_cell->Robots[slot].Free == 0)
    m_armGraphics->RobotActivated(m_cell->Robots[slot].EntryIndex);
}

}  // namespace teska::ui
