// The grid of a cue card window: code and description of each row, read-only,
// in the display font and the program colours. Home and End go to the first
// and last row; the current row is highlighted whole while the card is the
// active window and not at all otherwise.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QTableView>

#include "core/CueCard.h"

class QMdiSubWindow;

namespace teska::core {
class Workcell;
}

namespace teska::ui {

class CueCardGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit CueCardGridModel(const core::CueCard& card, QObject* parent = nullptr);
  // Whole-row highlight of the current row.
  void SetHighlight(bool on);
  bool Highlight() const { return m_highlight; }
  void SetHighlightColours(const QColor& back, const QColor& text);

  // QAbstractTableModel
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  const core::CueCard* m_card;
  bool m_highlight = false;
  QColor m_back{Qt::darkBlue};
  QColor m_text{Qt::white};
};

class CueCardView : public QTableView {
  Q_OBJECT

 public:
  CueCardView(core::CueCard& card, const core::Workcell* cell, QWidget* parent = nullptr);
  ~CueCardView() override;

  core::CueCard& Card() const { return *m_card; }
  CueCardGridModel* Grid() const { return m_model; }
  // The card became the active window, or stopped being it.
  void SetActive(bool active);
  // Follows the activation of the MDI child that holds the view.
  void FollowActivation(QMdiSubWindow* child);
  // Display font and program colours ("Resize").
  void ApplySettings();

 protected:
  // QWidget
  void keyPressEvent(QKeyEvent* event) override;
  // QAbstractItemView
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  void ShowCurrentRow();

  core::CueCard* m_card;
  const core::Workcell* m_cell;
  CueCardGridModel* m_model;
};

}  // namespace teska::ui
