// "Link Options" of a robot window: the topic, the three links with their
// items ("Grid data from Teska", "Grid data to Teska", "Now data from Teska")
// and the "Linked Rows" to transmit and receive. A row box left at 0 or less
// becomes 1, a last row below its first becomes the first. OK stores
// everything in the robot's link settings; Cancel changes nothing.
#pragma once

#include <QDialog>
#include <array>

class QCheckBox;
class QLineEdit;

namespace teska::core {
struct LinkSettings;
}

namespace teska::ui {

class RobotLinkOptionsDialog : public QDialog {
  Q_OBJECT

 public:
  RobotLinkOptionsDialog(core::LinkSettings& settings, QWidget* parent);

  QLineEdit* Topic() const { return m_topic; }
  QCheckBox* Linked(int k) const { return m_linked.at(static_cast<std::size_t>(k)); }
  QLineEdit* Item(int k) const { return m_items.at(static_cast<std::size_t>(k)); }
  // Row boxes: 0 Transmit first, 1 Transmit last, 2 Receive first, 3 Receive last.
  QLineEdit* Row(int i) const { return m_rows.at(static_cast<std::size_t>(i)); }

 public slots:
  void accept() override;

 private:
  void RowLeft(int i);

  core::LinkSettings& m_settings;
  QLineEdit* m_topic;
  std::array<QCheckBox*, 3> m_linked{};
  std::array<QLineEdit*, 3> m_items{};
  std::array<QLineEdit*, 4> m_rows{};
};

}  // namespace teska::ui
