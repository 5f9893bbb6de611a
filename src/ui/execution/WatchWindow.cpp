/*
 * A tool dialog over the debugger, whose rows come from the caller's name list. Rebuild sizes the
 * table and the per-row change state to that list. Refresh then reads each name's value from the
 * debugger, times every change of the shown text and paints changed rows for kHighlightMs, with
 * forced values in red text. Add, Remove, Force and Release change the list or the debugger, then
 * rebuild or refresh. A row's index is the same in the table, in m_rows and in m_names, and
 * Rebuild keeps the three in step.
 */
#include "ui/execution/WatchWindow.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "language/Debugger.h"
#include "platform/QtText.h"

namespace teska::ui {

using platform::Q;

namespace {

// Background of both cells of a row whose value changed less than kHighlightMs ago.
const QColor kChanged(0xFF, 0xE8, 0x70);
// Text colour of both cells of a row whose value is forced.
const QColor kForcedText(0xB0, 0x00, 0x00);

}  // namespace

WatchWindow::WatchWindow(language::Debugger& debug, QStringList& names, QWidget* parent)
    : QDialog(parent), m_debug(debug), m_names(names) {
  setObjectName(QStringLiteral("TeskaWatch"));
  setWindowTitle(QStringLiteral("Watch"));
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(false);

  auto* layout = new QVBoxLayout(this);
  m_state = new QLabel(this);
  layout->addWidget(m_state);

  auto* add = new QHBoxLayout;
  m_nameBox = new QComboBox(this);
  m_nameBox->setEditable(true);
  m_nameBox->setInsertPolicy(QComboBox::NoInsert);
  m_nameBox->setMinimumWidth(180);
  m_nameBox->lineEdit()->setPlaceholderText(QStringLiteral("Flag 1, Counter 2, Device 0 In 3..."));
  auto* addButton = new QPushButton(QStringLiteral("&Add"), this);
  add->addWidget(m_nameBox, 1);
  add->addWidget(addButton);
  layout->addLayout(add);

  m_table = new QTableWidget(0, 2, this);
  m_table->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Value")});
  m_table->verticalHeader()->setVisible(false);
  m_table->horizontalHeader()->setStretchLastSection(true);
  m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_table->setSelectionMode(QAbstractItemView::SingleSelection);
  m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_table->setColumnWidth(0, 170);
  layout->addWidget(m_table, 1);

  auto* buttons = new QHBoxLayout;
  m_force = new QPushButton(QStringLiteral("&Force..."), this);
  m_release = new QPushButton(QStringLiteral("&Release"), this);
  auto* remove = new QPushButton(QStringLiteral("Re&move"), this);
  // No button becomes the default on focus, so Return typed in the name box reaches AddWatch only
  // through returnPressed.
  for (QPushButton* b : {addButton, m_force, m_release, remove}) b->setAutoDefault(false);
  buttons->addWidget(m_force);
  buttons->addWidget(m_release);
  buttons->addStretch(1);
  buttons->addWidget(remove);
  layout->addLayout(buttons);

  connect(addButton, &QPushButton::clicked, this, [this] { AddWatch(m_nameBox->currentText()); });
  connect(m_nameBox->lineEdit(), &QLineEdit::returnPressed, this,
          [this] { AddWatch(m_nameBox->currentText()); });
  connect(m_force, &QPushButton::clicked, this, [this] { ForceRow(SelectedRow()); });
  connect(m_release, &QPushButton::clicked, this, [this] { ReleaseRow(SelectedRow()); });
  connect(remove, &QPushButton::clicked, this, [this] { RemoveWatch(SelectedRow()); });
  // Double-clicking either cell of a row forces it, as the Force button does for the selected row.
  connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { ForceRow(row); });

  resize(360, 320);
  FillNames();
  Rebuild();
}

void WatchWindow::FillNames() {
  // The text being typed is kept while the names are reloaded from the debugger.
  const QString typed = m_nameBox->currentText();
  m_nameBox->clear();
  for (const std::string& name : m_debug.Names()) m_nameBox->addItem(Q(name));
  m_nameBox->setCurrentText(typed);
}

int WatchWindow::SelectedRow() const {
  const QList<QTableWidgetItem*> items = m_table->selectedItems();
  // With nothing selected the current row is used. That is -1 when there is none, and every row
  // action rejects it.
  return items.isEmpty() ? m_table->currentRow() : items.front()->row();
}

void WatchWindow::AddWatch(const QString& typed) {
  // Text that does not parse is dropped without a message. A name that parses is stored in its
  // display form.
  const language::WatchName name = language::ParseWatchName(typed.toStdString());
  if (name.Kind == language::WatchKind::None) return;
  const QString display = Q(name.Display);
  // A name that parses but has no known value in this cell is refused with a message.
  if (!m_debug.Value(name.Display).Known) {
    QMessageBox::information(this, QStringLiteral("Watch"),
                             QStringLiteral("There is no value named \"%1\" in this cell").arg(display));
    return;
  }
  // The case-insensitive check keeps "flag 1" out when "Flag 1" is watched. A duplicate still
  // clears the box and rebuilds.
  if (!m_names.contains(display, Qt::CaseInsensitive)) m_names << display;
  m_nameBox->setCurrentText(QString());
  Rebuild();
}

void WatchWindow::RemoveWatch(int row) {
  if (row < 0 || row >= m_names.size()) return;
  // Rebuild resets every row's change state, so no row stays highlighted after a removal.
  m_names.removeAt(row);
  Rebuild();
}

bool WatchWindow::ForceRow(int row) {
  if (row < 0 || row >= m_names.size()) return false;
  const std::string name = m_names[row].toStdString();
  const language::WatchName watch = language::ParseWatchName(name);
  QString hint;
  // The 0 to 1 range suits the on/off kinds. Counters widen it to -32768..32767 and analog sensors
  // to 0..32767.
  int low = 0;
  int high = 1;
  switch (watch.Kind) {
    case language::WatchKind::Flag: hint = QStringLiteral("1 set, 0 reset"); break;
    case language::WatchKind::DigitalSensor: hint = QStringLiteral("1 on, 0 off"); break;
    case language::WatchKind::Output: hint = QStringLiteral("1 on, 0 off"); break;
    case language::WatchKind::Counter:
      low = -32768;
      high = 32767;
      hint = QStringLiteral("-32768 to 32767");
      break;
    case language::WatchKind::AnalogSensor:
      high = 32767;
      hint = QStringLiteral("0 to 32767");
      break;
    // Any other kind is refused with a message, and nothing is asked or forced.
    default:
      QMessageBox::information(this, QStringLiteral("Watch"),
                               QStringLiteral("%1 cannot be forced").arg(m_names[row]));
      return false;
  }
  bool ok = false;
  const int value =
      QInputDialog::getInt(this, QStringLiteral("Force"),
                           QStringLiteral("Value of %1 (%2):").arg(m_names[row], hint), 0, low, high, 1, &ok);
  // Cancel in the input dialog leaves the debugger untouched.
  if (!ok) return false;
  // The stored name text goes to the debugger. Refresh runs even when the force is refused, so the
  // row shows whatever the debugger holds.
  const bool forced = m_debug.Force(name, value);
  Refresh();
  return forced;
}

void WatchWindow::ReleaseRow(int row) {
  if (row < 0 || row >= m_names.size()) return;
  m_debug.Release(m_names[row].toStdString());
  Refresh();
}

void WatchWindow::SetState(const QString& text) { m_state->setText(text); }

void WatchWindow::Rebuild() {
  // All change state is reset. The first Refresh after a rebuild records each value without
  // highlighting it.
  m_rows.assign(static_cast<std::size_t>(m_names.size()), Row{});
  m_table->setRowCount(static_cast<int>(m_names.size()));
  for (int r = 0; r < m_names.size(); ++r) {
    m_table->setItem(r, 0, new QTableWidgetItem(m_names[r]));
    m_table->setItem(r, 1, new QTableWidgetItem);
  }
  Refresh();
}

bool WatchWindow::Highlighted(int row) const {
  const auto r = static_cast<std::size_t>(row);
  return r < m_rows.size() && m_rows[r].Changed.isValid() && m_rows[r].Changed.elapsed() < kHighlightMs;
}

void WatchWindow::Refresh() {
  // Loads the name list when it is still empty, for example when the debugger had no names at
  // construction.
  if (m_nameBox->count() == 0) FillNames();
  // Bounded by both counts, in case the list changed after the last Rebuild.
  for (int r = 0; r < m_names.size() && r < m_table->rowCount(); ++r) {
    const language::WatchValue v = m_debug.Value(m_names[r].toStdString());
    QString text = v.Known ? Q(v.Text) : QStringLiteral("?");
    if (v.Forced) text += QStringLiteral(" (forced)");
    Row& row = m_rows[static_cast<std::size_t>(r)];
    // A change is timed only once the row has been seen before. A value going from "0" to "1"
    // starts the timer and keeps the row highlighted for 1000 ms.
    if (row.Seen && text != row.Last) row.Changed.start();
    row.Seen = true;
    row.Last = text;
    QTableWidgetItem* item = m_table->item(r, 1);
    // Text and brushes are set only when they differ, so an unchanged row is not touched on every
    // tick.
    if (item->text() != text) item->setText(text);
    const QBrush background = Highlighted(r) ? QBrush(kChanged) : QBrush();
    for (int c = 0; c < 2; ++c) {
      QTableWidgetItem* cell = m_table->item(r, c);
      if (cell->background() != background) cell->setBackground(background);
      const QBrush foreground = v.Forced ? QBrush(kForcedText) : QBrush();
      if (cell->foreground() != foreground) cell->setForeground(foreground);
    }
  }
}

}  // namespace teska::ui
