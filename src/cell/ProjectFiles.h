// Project and device program files: the container (tag and version), the
// project layout that hands each section to its window, the file dialogs, the
// "Save Changes" prompt, and New, Open, Save, Save As, Load and Save into a
// window. A file is checked whole before the open project is replaced, and a
// save goes through a temporary file, so nothing is lost on bad input.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "core/BinaryIo.h"
#include "core/Prompts.h"
#include "core/Workcell.h"

namespace teska::core {
class IniFile;
}

namespace teska::cell {

class AddressChooser;

// The dialog of each use, with its title, filter and default extension.
core::FileDialogRequest OpenProjectDialog(std::int16_t level, std::int16_t defaultRob);
core::FileDialogRequest SaveProjectDialog();
core::FileDialogRequest LoadDeviceDialog(std::int16_t kind);
core::FileDialogRequest SaveDeviceDialog(std::int16_t kind);
core::FileDialogRequest LoadCellDefinitionDialog();
core::FileDialogRequest SaveCellDefinitionDialog();

// Kind of a device program file tag ("COR" -> 2); 0 for other tags.
std::int16_t KindOfTag(std::string_view tag);

// How a project is read.
struct ReadOptions {
  // A CNC machine whose own program file is found takes its program from there
  // (the desktop). Off, the program stored in the project is read: a tool that
  // converts a file reads it on its own.
  bool SeparateCncFiles = true;
};

class ProjectFiles {
 public:
  ProjectFiles(core::Workcell& cell, AddressChooser* addresses = nullptr)
      : m_cell(&cell), m_addresses(addresses) {}

  // The save prompt before New, Open and close; false when the caller must stop.
  // active is the window whose program is saved at operating level 1 (without
  // one, the single device's window).
  bool ConfirmDiscard(core::WindowModel* active);
  // active: the active window, for the save prompt.
  void NewProject(core::WindowModel* active = nullptr);
  // A new cell as at start-up: "Main" at level 2, the single device at level 1.
  // Does nothing while device windows are open unless force is set.
  void NewDefaultCell(bool force = false);
  // Opens fileName when it names an existing file; otherwise (or from the menu
  // with an empty name) shows the open dialog. Returns true when a file was read.
  // active: the active window, for the save prompt.
  bool OpenProject(const std::string& fileName, bool atStartUp, core::WindowModel* active = nullptr);
  // Reads a project or device file chosen by the user. On a file that cannot be
  // read, is damaged or unknown shows the message ("File … not valid" and, on a
  // second line, what was wrong) and keeps (or, when nothing is open, makes) a
  // cell; nothing is thrown. A project's separate CNC file that does not read
  // is reported and left out; the rest of the project opens.
  bool ReadFile(const std::string& path);
  bool SaveProject(bool withDialog);
  // Save and load of the active window's own file (robot, CNC, cell definition).
  // A file that does not load is reported; the window and its device's file
  // name stay as they were, and nothing is thrown.
  // suggested: the name the Save As dialog opens with (an import offers the
  // imported file's name); the window's own file name when empty.
  bool SaveDeviceFile(core::WindowModel& active, bool withDialog, const std::string& suggested = {});
  bool LoadDeviceFile(core::WindowModel& active);

  // Told when a chosen file starts and ends being read (the desktop shows its
  // small "Loading" window meanwhile).
  std::function<void(const std::string& path)> ReadStarting;
  std::function<void()> ReadFinished;
  ReadOptions Reading;

  // The project layout on its own, for tests and headless tools. Read throws
  // core::FileFormatError (or core::TeskaError) on a damaged file.
  static core::Bytes WriteProjectBytes(core::Workcell& cell);
  static void ReadProjectBytes(core::Workcell& cell, const core::Bytes& data, const std::string& path,
                               const ReadOptions& options = {});

 private:
  bool ReadDeviceProgram(const core::Bytes& data, const std::string& path, std::int16_t kind,
                         std::int16_t version);
  bool SaveTo(const std::string& path, std::string_view tag, core::WindowModel* window);
  std::int16_t SingleDeviceAddress(std::int16_t kind);
  void FinishRead();
  void SetTitleFromProject();
  core::Prompts* Prompts() const { return m_cell->Services().prompts; }
  core::IniFile* Ini() const { return m_cell->Services().ini; }

  core::Workcell* m_cell;
  AddressChooser* m_addresses;
};

}  // namespace teska::cell
