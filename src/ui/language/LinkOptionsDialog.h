// "Link Options" of the status link: the topic and the two directions with
// their items, and on a page of its own the broker the link goes to. OK stores
// the link in the project's link settings and the broker in the settings it
// was given; Cancel changes nothing.
#pragma once

#include <QDialog>

#include "session/MqttLink.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;

namespace teska::core {
struct LinkSettings;
}

namespace teska::ui {

class LinkOptionsDialog : public QDialog {
  Q_OBJECT

 public:
  LinkOptionsDialog(core::LinkSettings& settings, session::MqttSettings& broker, QWidget* parent);

  QLineEdit* Topic() const { return m_topic; }
  QCheckBox* FromTeska() const { return m_from; }
  QCheckBox* ToTeska() const { return m_to; }
  QLineEdit* FromItem() const { return m_fromItem; }
  QLineEdit* ToItem() const { return m_toItem; }
  QTabWidget* Pages() const { return m_pages; }
  QLineEdit* Host() const { return m_host; }
  QSpinBox* Port() const { return m_port; }
  QLineEdit* Prefix() const { return m_prefix; }
  QLineEdit* User() const { return m_user; }
  QLineEdit* Password() const { return m_password; }
  // True when OK changed the broker's settings.
  bool BrokerChanged() const { return m_brokerChanged; }

 public slots:
  void accept() override;

 private:
  core::LinkSettings& m_settings;
  session::MqttSettings& m_broker;
  QTabWidget* m_pages;
  QLineEdit* m_host;
  QSpinBox* m_port;
  QLineEdit* m_prefix;
  QLineEdit* m_user;
  QLineEdit* m_password;
  bool m_brokerChanged = false;
  QLineEdit* m_topic;
  QCheckBox* m_from;
  QLineEdit* m_fromItem;
  QCheckBox* m_to;
  QLineEdit* m_toItem;
};

}  // namespace teska::ui
