/*
 * Builds the modal address dialog once per choice and lets AddressDialogModel decide what it shows
 * and returns: which of the eight addresses are enabled, which one was remembered, whether the
 * dialog may open at all, and which address OK finally yields. A radio click only tells the model
 * the selection. OK asks the model for the address and closes, and Cancel closes with -1.
 * QtAddressChooser makes a fresh model and dialog for each ChooseAddress call and returns what Run
 * returns.
 */
#include "ui/cell/AddressDialog.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui/Dialogs.h"

namespace teska::ui {

AddressDialog::AddressDialog(cell::AddressDialogModel& model, int level, QWidget* parent)
    : QDialog(parent), m_model(model) {
  setObjectName(QStringLiteral("AddressDialog"));
  setWindowTitle(QStringLiteral("Device Address Selection"));
  setModal(true);

  auto* menuBar = new QMenuBar(this);
  QMenu* interfaceMenu = menuBar->addMenu(QStringLiteral("&Interface"));
  // The parallel-bus board is not offered by this system: its item does nothing.
  interfaceMenu->addAction(QStringLiteral("&RJ45 Board"));
  connect(interfaceMenu->addAction(QStringLiteral("&USB")), &QAction::triggered, this,
          &AddressDialog::FocusFirstEnabled);

  auto* frame = new QGroupBox(QStringLiteral("USB"), this);
  auto* frameLayout = new QGridLayout(frame);
  auto* group = new QButtonGroup(this);
  // Button id a is the address handed to the model. The label counts from 1, and the grid fills
  // four rows per column, so address 5 is "Device 6" at row 1, column 1.
  for (int a = 0; a < 8; ++a) {
    auto* button = new QRadioButton(QStringLiteral("Device %1").arg(a + 1), frame);
    button->setObjectName(QStringLiteral("Device%1").arg(a + 1));
    button->setEnabled(model.Enabled(a));
    group->addButton(button, a);
    frameLayout->addWidget(button, a % 4, a / 4);
    m_buttons[static_cast<std::size_t>(a)] = button;
  }
  connect(group, &QButtonGroup::idClicked, this, [this](int address) { m_model.Select(address); });

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setDefault(true);
  m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
  m_cancel->setVisible(level != 1);
  auto* help = new QPushButton(QStringLiteral("&Help"), this);
  connect(ok, &QPushButton::clicked, this, [this] {
    // The result is whatever the model's Ok returns, not the id of the checked button.
    m_address = m_model.Ok();
    accept();
  });
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, [this] {
    if (Help) Help(kAddressHelpKeyword);
  });

  auto* buttons = new QVBoxLayout;
  buttons->addWidget(ok);
  buttons->addWidget(m_cancel);
  buttons->addWidget(help);
  buttons->addStretch();
  auto* layout = new QHBoxLayout(this);
  layout->setMenuBar(menuBar);
  layout->addWidget(frame, 1);
  layout->addLayout(buttons);
}

std::int16_t AddressDialog::Run() {
  // Reset first, so a dialog closed any way other than OK returns -1 rather than an earlier
  // address.
  m_address = -1;
  if (!m_model.Activate()) return -1;
  // The model's remembered address is pre-checked and focused. No button is checked when the model
  // reports a value below zero.
  if (m_model.Selected() >= 0) {
    QRadioButton* remembered = m_buttons[static_cast<std::size_t>(m_model.Selected())];
    remembered->setChecked(true);
    remembered->setFocus();
  }
  exec();
  return m_address;
}

// Walks the buttons in address order. When every address is disabled, the focus stays where it
// was.
void AddressDialog::FocusFirstEnabled() {
  for (QRadioButton* button : m_buttons) {
    if (button->isEnabled()) {
      button->setFocus();
      return;
    }
  }
}

QtAddressChooser::QtAddressChooser(core::Workcell& cell, QWidget* mainWindow,
                                   std::function<void(const std::string&)> help)
    : m_cell(cell), m_mainWindow(mainWindow), m_help(std::move(help)) {}

std::int16_t QtAddressChooser::ChooseAddress(std::int16_t kind) {
  cell::AddressDialogModel model(m_cell, kind);
  AddressDialog dialog(model, m_cell.OperatingLevel, m_mainWindow);
  dialog.Help = m_help;
  if (m_mainWindow) CentreDialog(dialog, *m_mainWindow);
  return dialog.Run();
}

}  // namespace teska::ui
