// The shared handlers of the File, Cell, Window, Options and Help menus: one per
// menu, called with the item index whichever window the item was clicked in.
#pragma once

#include <QString>
#include <functional>
#include <string>

#include "ui/WindowMenuBar.h"

namespace teska::ui {

class MainWindow;

class MenuCommands : public MenuHandlers {
 public:
  explicit MenuCommands(MainWindow& main) : m_main(main) {}

  // Whether a device answers (its status entry 22); until the controllers
  // report, no device does.
  std::function<bool(int entry)> DeviceConnected = [](int) { return false; };

  // MenuHandlers
  void FileMenu(int index) override;
  void CellMenu(int index) override;
  void CellEditMenu(int index) override;
  void WindowMenu(int index) override;
  void DevicesMenu(int entry) override;
  void SubroutinesMenu(int slot) override;
  void NextDevice() override;
  void NextSubroutine() override;
  void OptionsMenu(int index) override;
  void HelpMenu(int index) override;
  void OptionsMenuOpening() override;

  // The Font dialog: the display font takes the chosen face, bold, italic and
  // size (1..24), and the windows re-apply it.
  void ChooseFont();
  void ShowColoursDialog();
  // File > Export of the active CNC program as text.
  void ExportActiveProgram();
  // File › "Compare &with...": the project against a chosen project file.
  void CompareWithFile();
  // File › "&Import...": a drawing or plot into the active CNC program window.
  void ImportIntoActiveProgram();
  void PrintActiveWindow();
  void PrinterSetup();
  void AboutDevices();

 private:
  int ActiveDeviceEntry() const;
  void ArrangeWindows();

  MainWindow& m_main;
  // The last file imported: its extension preselects the import's filter.
  QString m_lastImport;
};

}  // namespace teska::ui
