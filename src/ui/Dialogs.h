// The small modal dialogs of the shared menus: Colours, the Yes/No question,
// the About box, and the centring every dialog uses.
#pragma once

#include <QDialog>
#include <string>
#include <string_view>

#include "core/ColoursEditor.h"

class QLabel;
class QListWidget;
class QWidget;

namespace teska::ui {

// Centres the dialog on the main window's inner area.
void CentreDialog(QWidget& dialog, const QWidget& mainWindow);

// &HBBGGRR colour values to and from Qt colours.
QColor ColourFromBgr(std::int32_t value);
std::int32_t BgrFromColour(const QColor& colour);

// "Colours": edits the 14 screen elements' slots of the colour table.
class ColoursDialog : public QDialog {
  Q_OBJECT

 public:
  ColoursDialog(core::ColoursEditor& editor, QWidget* parent);

  QListWidget* Elements() const { return m_list; }
  // The "C&olour" button: the platform's colour dialog, from the slot's colour.
  void PickColour();

 public slots:
  // QDialog: Escape and "&Cancel" restore the colours.
  void reject() override;

 private:
  void ShowSwatch();

  core::ColoursEditor& m_editor;
  QListWidget* m_list;
  QLabel* m_swatch;
};

// The question dialog "Question": title "TESKA", the text centred above "&YES"
// (default) and "&NO" (cancel). Answers "True" or "False".
std::string AskYesNo(QWidget* mainWindow, std::string_view text);

// "About TESKA 4", with "&System Info...".
class AboutDialog : public QDialog {
  Q_OBJECT

 public:
  explicit AboutDialog(QWidget* parent);
};

}  // namespace teska::ui
