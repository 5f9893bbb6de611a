/*
 * Edits two settings objects. The first tab holds the link's topic and its two directions, each
 * with an item and an on/off flag; the second holds the broker's host, port, prefix and
 * credentials. The boxes start from the given settings and only accept writes anything back. The
 * link settings are updated field by field, while the broker settings are replaced whole. The
 * dialog also records whether any edited broker field differs, which BrokerChanged reports.
 */
#include "ui/language/LinkOptionsDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/Workcell.h"
#include "platform/QtText.h"

namespace teska::ui {

namespace {

// A text box that selects its whole text when it takes the focus.
class SelectingEdit : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

 protected:
  void focusInEvent(QFocusEvent* event) override {
    QLineEdit::focusInEvent(event);
    // Selecting is deferred by one turn of the event loop. Otherwise the mouse press that gave the
    // focus would place the cursor and clear the selection.
    QTimer::singleShot(0, this, &QLineEdit::selectAll);
  }
};

}  // namespace

LinkOptionsDialog::LinkOptionsDialog(core::LinkSettings& settings, session::MqttSettings& broker,
                                     QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_settings(settings),
      m_broker(broker) {
  setObjectName(QStringLiteral("LinkOptions"));
  setWindowTitle(QStringLiteral("Link Options"));
  m_topic = new SelectingEdit(platform::Q(settings.Topic), this);
  m_from = new QCheckBox(QStringLiteral("Status data from Teska"), this);
  m_fromItem = new SelectingEdit(platform::Q(settings.Items[0]), this);
  m_to = new QCheckBox(QStringLiteral("Status data to Teska"), this);
  m_toItem = new SelectingEdit(platform::Q(settings.Items[1]), this);
  // Only a stored 1 checks a box; any other value leaves it unchecked, and accept writes back 1 or
  // 0.
  m_from->setChecked(settings.Linked[0] == 1);
  m_to->setChecked(settings.Linked[1] == 1);
  auto* frame = new QGroupBox(QStringLiteral("Link Parameters:"), this);
  auto* grid = new QGridLayout(frame);
  grid->addWidget(new QLabel(QStringLiteral("Topic"), frame), 0, 0);
  grid->addWidget(m_topic, 0, 1);
  grid->addWidget(m_from, 1, 0);
  grid->addWidget(m_fromItem, 1, 1);
  grid->addWidget(m_to, 2, 0);
  grid->addWidget(m_toItem, 2, 1);
  // The broker: where the link goes. Several cells share one broker, each
  // under its own prefix.
  auto* brokerPage = new QWidget(this);
  auto* form = new QFormLayout(brokerPage);
  m_host = new SelectingEdit(platform::Q(broker.Host), brokerPage);
  m_host->setPlaceholderText(QStringLiteral("none: the link is off"));
  m_port = new QSpinBox(brokerPage);
  // Port 0 is out of range. A stored value outside 1..65535 is clamped by the spin box when shown.
  m_port->setRange(1, 65535);
  m_port->setValue(broker.Port);
  m_prefix = new SelectingEdit(platform::Q(broker.Prefix), brokerPage);
  m_user = new SelectingEdit(platform::Q(broker.User), brokerPage);
  // Unlike the other text boxes, the password box is a plain edit with masked echo, and it does
  // not select all on focus.
  m_password = new QLineEdit(platform::Q(broker.Password), brokerPage);
  m_password->setEchoMode(QLineEdit::Password);
  form->addRow(QStringLiteral("&Host"), m_host);
  form->addRow(QStringLiteral("P&ort"), m_port);
  form->addRow(QStringLiteral("&Prefix"), m_prefix);
  form->addRow(QStringLiteral("&User"), m_user);
  form->addRow(QStringLiteral("Pass&word"), m_password);
  auto* linkPage = new QWidget(this);
  auto* linkLayout = new QVBoxLayout(linkPage);
  linkLayout->addWidget(frame);
  m_pages = new QTabWidget(this);
  m_pages->addTab(linkPage, QStringLiteral("&Link"));
  m_pages->addTab(brokerPage, QStringLiteral("&Broker"));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &LinkOptionsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &LinkOptionsDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_pages);
  layout->addWidget(buttons);
  // The fixed size constraint gives the dialog exactly its layout's size and lets nobody resize
  // it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void LinkOptionsDialog::accept() {
  m_settings.Topic = m_topic->text().toStdString();
  m_settings.Items[0] = m_fromItem->text().toStdString();
  m_settings.Items[1] = m_toItem->text().toStdString();
  m_settings.Linked[0] = m_from->isChecked() ? 1 : 0;
  m_settings.Linked[1] = m_to->isChecked() ? 1 : 0;
  // Built from default settings. Any broker field this dialog does not edit takes its default
  // value when the whole struct replaces m_broker.
  session::MqttSettings broker;
  // Host and prefix are trimmed; user and password are kept exactly as typed.
  broker.Host = m_host->text().trimmed().toStdString();
  broker.Port = m_port->value();
  broker.Prefix = m_prefix->text().trimmed().toStdString();
  // A prefix left empty or holding only spaces falls back to "teska".
  if (broker.Prefix.empty()) broker.Prefix = "teska";
  broker.User = m_user->text().toStdString();
  broker.Password = m_password->text().toStdString();
  // Only the five fields the dialog edits are compared.
  m_brokerChanged = broker.Host != m_broker.Host || broker.Port != m_broker.Port ||
                    broker.Prefix != m_broker.Prefix || broker.User != m_broker.User ||
                    broker.Password != m_broker.Password;
  m_broker = broker;
  QDialog::accept();
}

}  // namespace teska::ui
