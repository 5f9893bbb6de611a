// "Device Address Selection": the modal dialog in which the user picks the USB
// address (Device 1..8) of a device being added, over AddressDialogModel, and
// the address chooser the Cell menu's Add items use in the desktop program.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "cell/AddressDialog.h"
#include "cell/CellDefinitionEditor.h"

class QRadioButton;
class QPushButton;

namespace teska::ui {

class AddressDialog : public QDialog {
  Q_OBJECT

 public:
  // level is the operating level: "Cancel" is hidden at level 1.
  AddressDialog(cell::AddressDialogModel& model, int level, QWidget* parent = nullptr);

  // Runs the activation rules and then the dialog; the chosen address, or -1.
  // When no address can be chosen at all the message is shown and the dialog
  // never opens.
  std::int16_t Run();

  QRadioButton* DeviceButton(int address) const { return m_buttons[static_cast<std::size_t>(address)]; }
  // "&Help" opens the help at this keyword.
  std::function<void(const std::string& keyword)> Help;

 private:
  void FocusFirstEnabled();

  cell::AddressDialogModel& m_model;
  std::array<QRadioButton*, 8> m_buttons{};
  QPushButton* m_cancel = nullptr;
  std::int16_t m_address = -1;
};

// Shows the address dialog centred over the main window.
class QtAddressChooser : public cell::AddressChooser {
 public:
  QtAddressChooser(core::Workcell& cell, QWidget* mainWindow,
                   std::function<void(const std::string& keyword)> help = {});

  std::int16_t ChooseAddress(std::int16_t kind) override;

 private:
  core::Workcell& m_cell;
  QWidget* m_mainWindow;
  std::function<void(const std::string&)> m_help;
};

// The keyword "&Help" opens.
inline constexpr const char* kAddressHelpKeyword = "8 bit Parallel bus";

}  // namespace teska::ui
