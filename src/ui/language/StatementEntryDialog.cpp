/*
 * A frameless modal strip for entering one statement, laid out left to right with sizes given in
 * twips. Each entry box is a line edit, unless the entry shows a list tagged with that box's
 * index, in which case a combo box takes its place. Return or OK copies the boxes and list choices
 * into the entry and asks it to accept against the prompts. When the entry refuses, the boxes are
 * filled again from the entry and its focus box takes the focus. An event filter on every box and
 * list paints the focused one in the edit colours.
 */
#include "ui/language/StatementEntryDialog.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QShortcut>

#include "core/Prompts.h"
#include "platform/QtPrompts.h"
#include "platform/QtText.h"
#include "ui/language/ProgramColours.h"

namespace teska::ui {

using platform::Q;

namespace {

// Twips between a label and its box, and around the strip.
constexpr int kGapTwips = 100;
// Extra width a list gets beyond its sample text.
constexpr int kListExtraTwips = 500;

}  // namespace

StatementEntryDialog::StatementEntryDialog(language::StatementEntry& entry, core::Prompts& prompts,
                                           const core::Workcell& cell, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_entry(&entry), m_prompts(&prompts) {
  setObjectName(QStringLiteral("StatementEntryDialog"));
  setModal(true);
  setFont(DisplayFont(cell));
  std::tie(m_highlightBack, m_highlightText) = ColourPair(cell, kEditBackground, kEditText);
  setWindowTitle(Q(std::string(language::TemplateText(entry.Statement()))));
  BuildLayout();
  // F1 opens the statement's own help topic, as the error window's "&HELP" does.
  auto* help = new QShortcut(QKeySequence::HelpContents, this);
  connect(help, &QShortcut::activated, this, [this] {
    // F1 shows help only when the prompts are Qt prompts; with any other Prompts it does nothing.
    if (const auto* qtPrompts = dynamic_cast<const platform::QtPrompts*>(m_prompts)) {
      qtPrompts->ShowHelp(m_entry->Statement());
    }
  });
}

int StatementEntryDialog::Twips(int twips) const {
  // There are 1440 twips to an inch. At 96 dpi, 100 twips gives 100*96/1440 = 6.67, which rounds
  // to 7 pixels. The dialog falls back to 96 dpi when it has no screen yet.
  const qreal dpi = screen() ? screen()->logicalDotsPerInchX() : 96.0;
  return static_cast<int>(twips * dpi / 1440.0 + 0.5);
}

QComboBox* StatementEntryDialog::List(int k) const {
  for (QComboBox* list : m_lists) {
    // A list is found by its tag, which is the index of the entry box it replaces, not by its slot
    // among the three lists.
    if (list && list->property("tag").toInt() == k) return list;
  }
  return nullptr;
}

QWidget* StatementEntryDialog::FocusWidget(int k) const {
  if (QComboBox* list = List(k)) return list;
  // Out-of-range indices give null, so every caller checks the result.
  return k >= 0 && k < language::kEntryBoxes ? Box(k) : nullptr;
}

void StatementEntryDialog::BuildLayout() {
  const QFontMetrics metrics(font());
  const language::EntryList* lists[3] = {&m_entry->DeviceList(), &m_entry->OnOffList(),
                                         &m_entry->OperationList()};
  for (int i = 0; i < 3; ++i) {
    // A list that is not shown gets no combo box, and its slot stays null; List and accept both
    // skip such slots.
    if (!lists[i]->Shown) continue;
    auto* combo = new QComboBox(this);
    combo->setObjectName(QStringLiteral("list%1").arg(i));
    combo->setProperty("tag", lists[i]->Tag);
    for (const std::string& item : lists[i]->Items) combo->addItem(Q(item));
    combo->setCurrentIndex(lists[i]->Selected);
    combo->installEventFilter(this);
    m_lists[static_cast<std::size_t>(i)] = combo;
  }

  // The whole strip has one height: the tallest of the font's line height plus 8 and every box's
  // and list's size hint.
  int height = metrics.height() + 8;
  for (int k = 0; k < language::kEntryBoxes; ++k) {
    auto* label = new QLabel(Q(m_entry->Label(k)), this);
    label->setVisible(!m_entry->Label(k).empty());
    m_labels[static_cast<std::size_t>(k)] = label;
    auto* box = new QLineEdit(Q(m_entry->Box(k)), this);
    box->setObjectName(QStringLiteral("box%1").arg(k));
    box->installEventFilter(this);
    // A box replaced by a list stays hidden but keeps its text, which accept still copies into the
    // entry.
    box->setVisible(m_entry->BoxShown(k) && !List(k));
    m_boxes[static_cast<std::size_t>(k)] = box;
    height = std::max(height, box->sizeHint().height());
    if (QComboBox* list = List(k)) height = std::max(height, list->sizeHint().height());
  }

  int x = Twips(kGapTwips);
  for (int k = 0; k < language::kEntryBoxes; ++k) {
    QLabel* label = m_labels[static_cast<std::size_t>(k)];
    // isVisibleTo is used because the dialog is not shown yet; isVisible would be false for every
    // label.
    if (label->isVisibleTo(this)) {
      const int width = metrics.horizontalAdvance(label->text()) + 2;
      label->setGeometry(x, 0, width, height);
      x += width + Twips(kGapTwips);
    }
    // A box that is not shown takes no room, though its label is still placed when it has text.
    if (!m_entry->BoxShown(k)) continue;
    const QString sample = Q(m_entry->BoxWidthSample(k));
    QWidget* widget = FocusWidget(k);
    // The width comes from the entry's sample text, not the current text. At 96 dpi a list gets
    // 500*96/1440, about 33 extra pixels.
    int width = metrics.horizontalAdvance(sample) + 10;
    if (List(k)) width += Twips(kListExtraTwips);
    widget->setGeometry(x, 0, width, height);
    x += width + Twips(kGapTwips);
  }
  // The total width is every label, box and gap, plus two more gaps at the right end.
  resize(x + Twips(2 * kGapTwips), height);
}

void StatementEntryDialog::ShowEntryBoxes() {
  for (int k = 0; k < language::kEntryBoxes; ++k) Box(k)->setText(Q(m_entry->Box(k)));
}

void StatementEntryDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The entry names the box to focus first. FocusWidget gives the list instead when one replaces
  // that box.
  if (QWidget* first = FocusWidget(m_entry->FocusBox())) first->setFocus(Qt::OtherFocusReason);
}

void StatementEntryDialog::accept() {
  // Every box is copied back, hidden or not, before the entry checks them.
  for (int k = 0; k < language::kEntryBoxes; ++k) m_entry->SetBox(k, Box(k)->text().toStdString());
  language::EntryList* lists[3] = {&m_entry->DeviceList(), &m_entry->OnOffList(), &m_entry->OperationList()};
  for (int i = 0; i < 3; ++i) {
    if (m_lists[static_cast<std::size_t>(i)])
      lists[i]->Selected = m_lists[static_cast<std::size_t>(i)]->currentIndex();
  }
  if (m_entry->Accept(*m_prompts)) {
    QDialog::accept();
    return;
  }
  // The checks may have normalised boxes; the failing one gets the focus back.
  ShowEntryBoxes();
  // The failing widget may be a list; only a text box gets its text selected.
  if (QWidget* failing = FocusWidget(m_entry->FocusBox())) {
    failing->setFocus(Qt::OtherFocusReason);
    if (auto* box = qobject_cast<QLineEdit*>(failing)) box->selectAll();
  }
}

void StatementEntryDialog::keyPressEvent(QKeyEvent* event) {
  // Return and Enter accept from any box or list, without going through a default button.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    accept();
    return;
  }
  QDialog::keyPressEvent(event);  // Escape rejects
}

// A box with the focus selects its text and shows the highlight colours.
bool StatementEntryDialog::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  // Only focus changes are handled; every event still goes on to QDialog's filter.
  if (widget && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    QPalette palette = this->palette();
    if (event->type() == QEvent::FocusIn) {
      palette.setColor(QPalette::Base, m_highlightBack);
      palette.setColor(QPalette::Text, m_highlightText);
      palette.setColor(QPalette::Button, m_highlightBack);
      palette.setColor(QPalette::ButtonText, m_highlightText);
      if (auto* box = qobject_cast<QLineEdit*>(widget)) box->selectAll();
    }
    // On focus-out the dialog's plain palette replaces the highlight colours.
    widget->setPalette(palette);
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace teska::ui
