/*
 * Edits a robot's link settings in a fixed-size dialog. The constructor copies the topic, the
 * three link flags with their item texts and the four row numbers into boxes, and only accept
 * writes them back, so the settings object is untouched until OK. Row boxes report losing the
 * focus to RowLeft, which corrects a row as soon as the user leaves it, before OK is pressed.
 */
#include "ui/robots/RobotLinkOptionsDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "core/Numbers.h"
#include "core/Workcell.h"
#include "platform/QtText.h"

namespace teska::ui {

namespace {

// A text box that selects its whole text when it takes the focus and tells
// when it loses it.
class RowEdit : public QLineEdit {
 public:
  RowEdit(const QString& text, QWidget* parent, std::function<void()> left)
      : QLineEdit(text, parent), m_left(std::move(left)) {}

 protected:
  void focusInEvent(QFocusEvent* event) override {
    QLineEdit::focusInEvent(event);
    // The selection is queued until the current event has been handled, so the mouse press that
    // gave the focus cannot clear it again straight away.
    QTimer::singleShot(0, this, &QLineEdit::selectAll);
  }
  void focusOutEvent(QFocusEvent* event) override {
    QLineEdit::focusOutEvent(event);
    // m_left may be empty: the topic and item boxes pass {}, so only the row boxes react to losing
    // the focus.
    if (m_left) m_left();
  }

 private:
  std::function<void()> m_left;
};

// RowLeft and accept both read a box through this, so a correction and the stored value agree on
// what the text is worth.
double Number(const QLineEdit* box) { return core::Val(box->text().toStdString()); }

// Rounded to the nearest integer, halves to the even neighbour.
std::int32_t Rounded(double v) {
  // Clamping first keeps the value inside the int32 range, so the cast is defined; nearbyint under
  // the default rounding mode sends 2.5 to 2, 3.5 to 4 and -0.5 to 0.
  const double r = std::nearbyint(std::clamp(v, -2147483648.0, 2147483647.0));
  return static_cast<std::int32_t>(r);
}

}  // namespace

RobotLinkOptionsDialog::RobotLinkOptionsDialog(core::LinkSettings& settings, QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_settings(settings) {
  setObjectName(QStringLiteral("RobotLinkOptions"));
  setWindowTitle(QStringLiteral("Link Options"));
  auto* frame = new QGroupBox(this);
  auto* grid = new QGridLayout(frame);
  m_topic = new RowEdit(platform::Q(settings.Topic), frame, {});
  grid->addWidget(new QLabel(QStringLiteral("Topic"), frame), 0, 0);
  grid->addWidget(m_topic, 0, 1);
  static constexpr std::array<const char*, 3> kCaptions = {"Grid data from Teska", "Grid data to Teska",
                                                           "Now data from Teska"};
  for (int k = 0; k < 3; ++k) {
    const auto i = static_cast<std::size_t>(k);
    m_linked[i] = new QCheckBox(QString::fromLatin1(kCaptions[i]), frame);
    // Only a stored 1 ticks the box; accept writes back 1 or 0, so any other stored value becomes
    // 0 after OK.
    m_linked[i]->setChecked(settings.Linked[i] == 1);
    m_items[i] = new RowEdit(platform::Q(settings.Items[i]), frame, {});
    grid->addWidget(m_linked[i], k + 1, 0);
    grid->addWidget(m_items[i], k + 1, 1);
  }
  auto* rows = new QGroupBox(QStringLiteral("Linked Rows"), this);
  auto* rowGrid = new QGridLayout(rows);
  rowGrid->addWidget(new QLabel(QStringLiteral("First"), rows), 0, 1);
  rowGrid->addWidget(new QLabel(QStringLiteral("Last"), rows), 0, 2);
  for (int r = 0; r < 2; ++r) {
    rowGrid->addWidget(new QLabel(r == 0 ? QStringLiteral("Transmit") : QStringLiteral("Receive"), rows),
                       r + 1, 0);
    const auto d = static_cast<std::size_t>(r);
    for (int side = 0; side < 2; ++side) {
      // i follows the order of Row(): Transmit gives 0 and 1, Receive gives 2 and 3; RowLeft and
      // accept rely on first at an even index and last at the next one.
      const int i = 2 * r + side;
      const std::int32_t value = side == 0 ? settings.FirstRow[d] : settings.LastRow[d];
      auto* box = new RowEdit(QString::number(value), rows, [this, i] { RowLeft(i); });
      m_rows[static_cast<std::size_t>(i)] = box;
      rowGrid->addWidget(box, r + 1, side + 1);
    }
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &RobotLinkOptionsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &RobotLinkOptionsDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(frame);
  layout->addWidget(rows);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void RobotLinkOptionsDialog::RowLeft(int i) {
  QLineEdit* box = m_rows[static_cast<std::size_t>(i)];
  // Example: a first row left at "0" becomes "1"; a last row of "3" under a first of "5" becomes
  // "5", while a last row is never compared with 1.
  if (i % 2 == 0) {
    if (Number(box) <= 0) box->setText(QStringLiteral("1"));
  } else {
    QLineEdit* first = m_rows[static_cast<std::size_t>(i - 1)];
    if (Number(box) < Number(first)) box->setText(first->text());
  }
}

void RobotLinkOptionsDialog::accept() {
  m_settings.Topic = m_topic->text().toStdString();
  for (std::size_t k = 0; k < 3; ++k) {
    m_settings.Items[k] = m_items[k]->text().toStdString();
    m_settings.Linked[k] = m_linked[k]->isChecked() ? 1 : 0;
  }
  for (std::size_t r = 0; r < 2; ++r) {
    // Row boxes 2r and 2r+1 are the first and last of direction r; "7.5" is stored as 8 and "6.5"
    // as 6.
    m_settings.FirstRow[r] = Rounded(Number(m_rows[2 * r]));
    m_settings.LastRow[r] = Rounded(Number(m_rows[2 * r + 1]));
  }
  // Closes with Accepted only after every field has been written back.
  QDialog::accept();
}

}  // namespace teska::ui
