// The "PRINT" dialog of File › Print in full cell mode: a box per section of
// the project (all ticked) in two columns, and "&Print", "&Cancel", "&Font",
// "&WP". Any button first disables all four; "&Font" and a failed "&WP"
// enable them again and the dialog stays.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <vector>

#include "core/Workcell.h"
#include "session/Listing.h"

class QCheckBox;
class QPushButton;

namespace teska::core {
class Clock;
class IniFile;
class Printer;
class ProgramLauncher;
class Prompts;
}  // namespace teska::core

namespace teska::ui {

struct PrintDialogServices {
  core::Workcell& Cell;
  core::Printer& Printer;
  core::IniFile& Ini;
  core::Prompts& Prompts;
  const core::Clock& Clock;
  core::ProgramLauncher& Launcher;
};

class PrintDialog : public QDialog {
  Q_OBJECT

 public:
  PrintDialog(PrintDialogServices services, QWidget* parent = nullptr);

  const std::vector<QCheckBox*>& Boxes() const { return m_boxes; }
  QPushButton* PrintButton() const { return m_print; }
  QPushButton* CancelButton() const { return m_cancel; }
  QPushButton* FontButton() const { return m_font; }
  QPushButton* WpButton() const { return m_wp; }
  // A copy of the display font each time the dialog is shown.
  const core::FontSettings& PrintFont() const { return m_printFont; }

  // The "Printer Font" dialog; nullopt when cancelled. Tests answer it.
  std::function<std::optional<core::FontSettings>(const core::FontSettings&)> ChooseFont;
  // Waits until another program has the keyboard (the word processor just
  // started); false when TESKA still has it after a while. Keys typed while
  // TESKA has the focus would land in its own windows and edit the project.
  std::function<bool()> WaitForOtherProgram;

 protected:
  // QWidget
  void showEvent(QShowEvent* event) override;

 private:
  void SetButtonsEnabled(bool on);
  std::vector<session::ListingSection> TickedSections() const;
  void PrintClicked();
  void FontClicked();
  void WpClicked();

  PrintDialogServices m_services;
  std::vector<session::ListingSection> m_sections;
  std::vector<QCheckBox*> m_boxes;
  QPushButton* m_print;
  QPushButton* m_cancel;
  QPushButton* m_font;
  QPushButton* m_wp;
  core::FontSettings m_printFont;
};

// The "Printer Font" dialog over parent: scalable fonts, sizes 1..20.
std::optional<core::FontSettings> AskPrinterFont(const core::FontSettings& start, QWidget* parent);

}  // namespace teska::ui
