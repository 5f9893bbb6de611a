// "Link Options" of the status link: the topic and the two directions with
// their items. OK stores them in the project's link settings; Cancel changes
// nothing.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace teska::core {
struct LinkSettings;
}

namespace teska::ui {

class LinkOptionsDialog : public QDialog {
  Q_OBJECT

 public:
  LinkOptionsDialog(core::LinkSettings& settings, QWidget* parent);

  QLineEdit* Topic() const { return m_topic; }
  QCheckBox* FromTeska() const { return m_from; }
  QCheckBox* ToTeska() const { return m_to; }
  QLineEdit* FromItem() const { return m_fromItem; }
  QLineEdit* ToItem() const { return m_toItem; }

 public slots:
  void accept() override;

 private:
  core::LinkSettings& m_settings;
  QLineEdit* m_topic;
  QCheckBox* m_from;
  QLineEdit* m_fromItem;
  QCheckBox* m_to;
  QLineEdit* m_toItem;
};

}  // namespace teska::ui
