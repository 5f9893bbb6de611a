// The statement entry dialog: a borderless one-row strip over the current row
// of a subroutine grid, laid out from the statement's template. Enter accepts
// (the checks of StatementEntry decide), Escape cancels.
#pragma once

#include <QDialog>
#include <array>

#include "language/StatementEntry.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace teska::core {
class Prompts;
class Workcell;
}  // namespace teska::core

namespace teska::ui {

class StatementEntryDialog : public QDialog {
  Q_OBJECT

 public:
  StatementEntryDialog(language::StatementEntry& entry, core::Prompts& prompts, const core::Workcell& cell,
                       QWidget* parent = nullptr);

  QLabel* LabelWidget(int k) const { return m_labels.at(static_cast<std::size_t>(k)); }
  QLineEdit* Box(int k) const { return m_boxes.at(static_cast<std::size_t>(k)); }
  // The list shown in place of box k, or null.
  QComboBox* List(int k) const;
  // The widget of box k that takes the focus: its list or its text box.
  QWidget* FocusWidget(int k) const;

 protected:
  // QDialog
  void accept() override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // QObject
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildLayout();
  void ShowEntryBoxes();
  int Twips(int twips) const;

  language::StatementEntry* m_entry;
  core::Prompts* m_prompts;
  QColor m_highlightBack, m_highlightText;
  std::array<QLabel*, language::kEntryBoxes> m_labels{};
  std::array<QLineEdit*, language::kEntryBoxes> m_boxes{};
  std::array<QComboBox*, 3> m_lists{};  // device, on/off, operation
};

}  // namespace teska::ui
