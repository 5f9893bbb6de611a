// TESKA4: the multiple-document main window. It owns the workcell, runs the
// first activation and shut-down, and shows one MDI child per loaded window.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <filesystem>
#include <map>
#include <memory>

#include "core/IniFile.h"
#include "core/Settings.h"
#include "core/Workcell.h"
#include "hardware/SimulatedMachine.h"
#include "platform/QtPrompts.h"

class QMdiArea;

namespace teska::ui {

class MdiChild;

struct StartOptions {
  std::filesystem::path ProgramFolder;
  core::CommandLine CommandLine;
};

class MainWindow : public QMainWindow, private core::WorkcellHost {
  Q_OBJECT

 public:
  explicit MainWindow(StartOptions options);
  ~MainWindow() override;

  core::Workcell& Cell() { return *m_cell; }
  core::IniFile& Ini() { return m_ini; }
  platform::QtPrompts& Prompts() { return m_prompts; }
  QMdiArea* Mdi() const { return m_mdi; }
  bool FirstActivationDone() const { return m_activated; }
  // The MDI child that shows a window model, or null when it is not loaded.
  MdiChild* ChildOf(const core::WindowModel& model) const;
  // Places a child from its "WINDOWS" key.
  void PlaceWindow(MdiChild& child);

  // Runs the first activation now (normally started when the window is first shown).
  void FirstActivation();

 signals:
  void Activated();

 protected:
  // QWidget
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // core::WorkcellHost
  void WindowLoaded(core::WindowModel& window) override;
  void WindowUnloaded(core::WindowModel& window) override;
  void SetMainTitle(std::string_view title) override;

  QString LayoutKeyFor(const core::WindowModel& window) const;
  QWidget* CreateContent(core::WindowModel& window);
  bool UserMayClose(core::WindowModel& window);
  void NewDefaultCell();
  void ShowCellDefinition();

  StartOptions m_options;
  core::IniFile m_ini;
  platform::QtPrompts m_prompts;
  hardware::SimulatedMachine m_machines;  // the CNC machines of the offline cell
  std::unique_ptr<core::Workcell> m_cell;
  QMdiArea* m_mdi = nullptr;
  std::map<const core::WindowModel*, MdiChild*> m_children;
  std::unique_ptr<core::WindowModel> m_cellDefinition;  // until the cell editor has its own model
  bool m_activated = false;
  bool m_settingsWritten = false;
};

}  // namespace teska::ui
