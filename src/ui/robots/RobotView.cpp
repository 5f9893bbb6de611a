/*
 * Shows a robot program as an editable table through RobotGridModel, with a one-row feedback table
 * beneath whose column widths and horizontal scroll follow the grid, and a vertical scroll bar
 * that sets the current cell's value within its limits. The view drives the robot: a tick every
 * kJogTickMs calls TickIfDue and refreshes, and a 100 ms watch checks a running jog, both through
 * the TickGate when one is given, otherwise through QTimers. Keypad plus and minus in the grid jog
 * an axis until release, another key, focus loss, a modal window or the control's own watch ends
 * it. m_syncing marks the times Refresh pushes editor state into the widgets, so their signals do
 * not flow back into the editor.
 */
#include "ui/robots/RobotView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "core/Numbers.h"
#include "core/Workcell.h"
#include "platform/QtText.h"
#include "ui/TickGate.h"
#include "ui/execution/ExecutionWindow.h"
#include "ui/execution/GridStyles.h"

namespace teska::ui {

using platform::Q;

namespace {

// The view's own dialogs (Manual Control, jams, zeroing) let the robot
// windows tick under them.
bool RobotDialog(const QWidget* modal) {
  // A modal counts as one of these dialogs when its object name starts with "RobotDialog".
  return modal && modal->objectName().startsWith(QStringLiteral("RobotDialog"));
}

}  // namespace

// --- Grid model ---------------------------------------------------------------------

RobotGridModel::RobotGridModel(robots::RobotProgramEditor& editor, QObject* parent)
    : QAbstractTableModel(parent), m_editor(&editor), m_rows(editor.LineCount()) {}

// A change in the line count needs a model reset; otherwise every cell, columns 0 to
// kValueColumns, is reported changed so values and labels repaint.
void RobotGridModel::Refresh() {
  if (m_rows != m_editor->LineCount()) {
    beginResetModel();
    m_rows = m_editor->LineCount();
    endResetModel();
  } else if (m_rows > 0) {
    emit dataChanged(index(0, 0), index(m_rows - 1, robots::kValueColumns));
  }
}

int RobotGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

int RobotGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : robots::kValueColumns + 1;
}

QVariant RobotGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
  // Guards the case where the editor has lost lines and Refresh has not yet reset the model.
  if (index.row() >= m_editor->LineCount()) return {};
  const robots::RobotLine& line = m_editor->Line(index.row() + 1);
  if (index.column() == 0) return Q(line.label);
  return QString::number(line.values[static_cast<std::size_t>(index.column() - 1)]);
}

QVariant RobotGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Vertical) return section + 1;
  if (section == 0) return QStringLiteral("LINE");
  const QString joint = Q(std::string(robots::JointHeading(section)));
  const QString axis = Q(std::string(robots::AxisHeading(section)));
  // A joint with an axis heading gets a two-line heading; FitColumns measures each line
  // separately.
  return axis.isEmpty() ? joint : joint + QLatin1Char('\n') + axis;
}

Qt::ItemFlags RobotGridModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  // Every cell is editable unless the program is edit-locked; setData checks the lock again.
  if (!m_editor->EditLocked) f |= Qt::ItemIsEditable;
  return f;
}

bool RobotGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || m_editor->EditLocked) return false;
  const int line = index.row() + 1;
  if (index.column() == 0) {
    m_editor->SetLabel(line, value.toString().toStdString());
  } else {
    // A value is set through the current cell, so the cell is selected first; the static_cast
    // drops any fraction toward zero, 12.9 giving 12.
    m_editor->SelectCell(line, index.column());
    m_editor->SetCurrentValue(static_cast<int>(core::Val(value.toString().toStdString())));
  }
  emit dataChanged(this->index(index.row(), 0), this->index(index.row(), robots::kValueColumns));
  return true;
}

// --- View ---------------------------------------------------------------------------------

RobotView::RobotView(robots::RobotProgramEditor& editor, TickGate* gate, QWidget* parent)
    : QWidget(parent), m_editor(&editor), m_gate(gate) {
  setObjectName(QStringLiteral("RobotFrmType"));
  m_model = new RobotGridModel(editor, this);
  m_grid = new QTableView(this);
  m_grid->setModel(m_model);
  m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
  m_grid->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked);
  m_grid->verticalHeader()->setVisible(false);
  m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // The grid's own events bring keys and focus loss; its viewport's events bring resizes for
  // FitColumns.
  m_grid->installEventFilter(this);
  m_grid->viewport()->installEventFilter(this);

  // One column per grid column; column 0 holds the caption, the value columns the feedback and the
  // last column the feedback time.
  m_feedback = new QTableWidget(1, robots::kValueColumns + 1, this);
  m_feedback->setObjectName(QStringLiteral("Feedback"));
  m_feedback->horizontalHeader()->setVisible(false);
  m_feedback->verticalHeader()->setVisible(false);
  m_feedback->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  m_feedback->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_feedback->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_feedback->setFocusPolicy(Qt::NoFocus);
  m_feedback->setFixedHeight(m_feedback->verticalHeader()->defaultSectionSize() + 4);
  m_feedback->setItem(0, 0, new QTableWidgetItem(QStringLiteral("Feedback")));

  m_scroll = new QScrollBar(Qt::Vertical, this);
  // Inverted controls make the wheel and arrow keys move the value the same way the inverted bar
  // shows it.
  m_scroll->setInvertedAppearance(true);  // the top is the upper limit
  m_scroll->setInvertedControls(true);
  m_upper = new QLabel(this);
  m_lower = new QLabel(this);
  auto* side = new QVBoxLayout;
  side->addWidget(m_upper);
  side->addWidget(m_scroll, 1);
  side->addWidget(m_lower);
  auto* top = new QHBoxLayout;
  top->addWidget(m_grid, 1);
  top->addLayout(side);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(top, 1);
  layout->addWidget(m_feedback);

  connect(m_grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { CurrentCellChanged(current); });
  connect(m_scroll, &QScrollBar::valueChanged, this, &RobotView::ScrollMoved);
  // The feedback table has no horizontal bar of its own and scrolls along with the grid.
  connect(m_grid->horizontalScrollBar(), &QScrollBar::valueChanged, m_feedback->horizontalScrollBar(),
          &QScrollBar::setValue);

  // Set while this view exists and cleared again in the destructor.
  if (robots::RobotControl* control = m_editor->Control()) control->DrivenByView = true;
  if (m_gate) {
    TickRules rules;
    // A move of the TESKA run waits for this window under the execution window.
    rules.RunsUnder = [](QWidget* modal) {
      // The robot keeps ticking while the execution window or one of the view's own dialogs is
      // modal; the jog watch is never held at all.
      return ExecutionWindow::IsExecutionWindow(modal) || RobotDialog(modal);
    };
    m_tickId = m_gate->Add(
        robots::RobotControl::kJogTickMs, [this] { TickRobot(); }, rules);
    TickRules watch;
    watch.NeverHeld = true;
    m_watchId = m_gate->Add(
        100, [this] { WatchJog(); }, watch);
  } else {
    auto* tick = new QTimer(this);
    connect(tick, &QTimer::timeout, this, &RobotView::TickRobot);
    tick->start(robots::RobotControl::kJogTickMs);
    auto* watch = new QTimer(this);
    connect(watch, &QTimer::timeout, this, &RobotView::WatchJog);
    watch->start(100);
  }
  Refresh();
  FitColumns();
  // The editor's line is 1-based, the model's row 0-based.
  m_grid->setCurrentIndex(m_model->index(m_editor->CurrentLine() - 1, m_editor->CurrentColumn()));
}

void RobotView::FitColumns() {
  QHeaderView* header = m_grid->horizontalHeader();
  const QFontMetrics headerFont(header->font());
  const QFontMetrics cellFont(m_grid->font());
  // Each column gets two header margins plus one 'M' of slack beyond its widest text.
  const int margin = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) +
                     headerFont.horizontalAdvance(QLatin1Char('M'));
  const int columns = m_model->columnCount();
  std::vector<int> need(static_cast<std::size_t>(columns));
  int total = 0;
  for (int c = 0; c < columns; ++c) {
    // Example: a column whose widest heading line is 40 px against 35 px for "88888", with a 16 px
    // margin, needs 56 px.
    int width = cellFont.horizontalAdvance(QStringLiteral("88888"));
    const QString heading = m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    for (const QString& line : heading.split(QLatin1Char('\n')))
      width = std::max(width, headerFont.horizontalAdvance(line));
    need[static_cast<std::size_t>(c)] = width + margin;
    total += width + margin;
  }
  const int available = m_grid->viewport()->width();
  // Spare width is shared evenly: 700 px available against 600 needed over 7 columns adds 14 px to
  // each; the remainder from the division is left unused.
  const int extra = columns > 0 && available > total ? (available - total) / columns : 0;
  for (int c = 0; c < columns; ++c) {
    const int width = need[static_cast<std::size_t>(c)] + extra;
    // Resizing only on a real change avoids needless relayouts when FitColumns runs on every
    // viewport resize.
    if (header->sectionSize(c) != width) header->resizeSection(c, width);
    if (c < m_feedback->columnCount() && m_feedback->columnWidth(c) != width)
      m_feedback->setColumnWidth(c, width);
  }
}

void RobotView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) FitColumns();
}

RobotView::~RobotView() {
  // The jog is stopped before the ticks are removed, so the control is not left moving without a
  // watch.
  StopJog(robots::JogStop::FocusLost);
  if (m_gate) {
    m_gate->Remove(m_tickId);
    m_gate->Remove(m_watchId);
  }
  if (robots::RobotControl* control = m_editor->Control()) control->DrivenByView = false;
}

void RobotView::StyleGrid() {
  const robots::RobotControl* control = m_editor->Control();
  const robots::RobotWindowServices* services = m_editor->Services();
  const bool running =
      (control && control->RunState() != 0) || (services && services->Run && services->Run->TeskaRunning());
  // The style is applied on the first call and afterwards only when the running state flips.
  if (m_styled && running == m_runningStyle) return;
  m_styled = true;
  m_runningStyle = running;
  if (const core::Workcell* cell = m_editor->Cell())
    ApplyGridStyle(*m_grid, *cell, running ? language::GridStyle::Running : language::GridStyle::Idle,
                   m_editor->CurrentLine());
}

void RobotView::Refresh() {
  m_syncing = true;
  StyleGrid();
  const int row = m_editor->CurrentLine() - 1;
  const int column = m_editor->CurrentColumn();
  m_model->Refresh();
  const QModelIndex current = m_grid->currentIndex();
  QWidget* focus = QApplication::focusWidget();
  // While an editor inside the grid has the focus, the current cell is not moved, so typing is not
  // interrupted.
  const bool editing = focus && focus != m_grid && m_grid->isAncestorOf(focus);
  if (!editing && (current.row() != row || current.column() != column))
    m_grid->setCurrentIndex(m_model->index(row, column));
  const auto& feedback = m_editor->Feedback();
  // Feedback values go into columns 1 onward; the last column is then set to the feedback time.
  for (int i = 0; i < static_cast<int>(feedback.size()); ++i) {
    const QString text = QString::number(feedback[static_cast<std::size_t>(i)]);
    QTableWidgetItem* item = m_feedback->item(0, i + 1);
    if (!item) m_feedback->setItem(0, i + 1, item = new QTableWidgetItem);
    if (item->text() != text) item->setText(text);
  }
  QTableWidgetItem* time = m_feedback->item(0, robots::kValueColumns);
  if (!time) m_feedback->setItem(0, robots::kValueColumns, time = new QTableWidgetItem);
  time->setText(Q(m_editor->FeedbackTime()));
  LayOutScrollBar();
  m_syncing = false;
}

void RobotView::LayOutScrollBar() {
  const auto& limits = m_editor->CurrentLimits();
  const bool shown = limits.has_value();
  m_scroll->setVisible(shown);
  m_upper->setVisible(shown);
  m_lower->setVisible(shown);
  if (!shown) return;
  const auto model = m_editor->Model();
  // The previous m_syncing is restored afterwards, so a call from Refresh stays guarded and a call
  // from CurrentCellChanged ends unguarded.
  const bool syncing = std::exchange(m_syncing, true);
  // Taking the max keeps the range valid when Upper lies below Lower.
  m_scroll->setRange(limits->Lower, std::max(limits->Lower, limits->Upper));
  m_scroll->setSingleStep(1);
  // Osprane models page in steps of 50, other models in steps of 10.
  m_scroll->setPageStep(model && robots::IsOsprane(*model) ? 50 : 10);
  m_scroll->setValue(m_editor->ScrollValue());
  m_syncing = syncing;
  m_upper->setText(QString::number(limits->Upper));
  m_lower->setText(QString::number(limits->Lower));
}

void RobotView::TickRobot() {
  robots::RobotControl* control = m_editor->Control();
  if (!control) return;
  // The caption is compared before and after the tick so CaptionChanged is emitted only on a real
  // change.
  const std::string before = m_editor->Caption;
  if (control->TickIfDue()) {
    Refresh();
    if (m_editor->Caption != before) emit CaptionChanged();
    emit Ticked();
  }
}

void RobotView::CurrentCellChanged(const QModelIndex& current) {
  // Cell changes made by Refresh itself are ignored; a user's move stops any jog and selects the
  // cell in the editor.
  if (m_syncing || !current.isValid()) return;
  StopJog(robots::JogStop::OtherKey);
  m_editor->SelectCell(current.row() + 1, current.column());
  LayOutScrollBar();
}

void RobotView::ScrollMoved(int value) {
  // A locked program ignores the bar; Refresh then puts the editor's value back on it.
  if (m_syncing || m_editor->EditLocked) return;
  m_editor->SetCurrentValue(value);
  Refresh();
}

void RobotView::StopJog(robots::JogStop reason) {
  // The key is forgotten even when no jog runs, so a later release is not taken for a jog release.
  m_jogKey = 0;
  if (robots::RobotControl* control = m_editor->Control(); control && control->Jogging()) {
    control->StopJog(reason);
    Refresh();
  }
}

void RobotView::WatchJog() {
  robots::RobotControl* control = m_editor->Control();
  if (!control || !control->Jogging()) return;
  // Any modal window stops the jog, since the grid can no longer receive the key's release.
  if (QApplication::activeModalWidget() != nullptr) {
    StopJog(robots::JogStop::ModalOpened);
    return;
  }
  // Until the platform's first auto-repeat arrives the press itself vouches
  // for the key; after that only the repeats do, so a lost release still
  // ends the jog within the hold time.
  if (m_jogKey != 0 && !m_repeatSeen && m_grid->hasFocus()) control->JogStillHeld();
  // The control decides here whether the jog has run out its hold time; if it has stopped, the
  // view forgets the key and repaints.
  control->WatchJog();
  if (!control->Jogging()) {
    m_jogKey = 0;
    Refresh();
  }
}

bool RobotView::eventFilter(QObject* watched, QEvent* event) {
  // The viewport's resizes refit the columns; the events are not consumed.
  if (watched == m_grid->viewport() && event->type() == QEvent::Resize) FitColumns();
  if (watched == m_grid) {
    if (event->type() == QEvent::KeyPress && GridKey(static_cast<QKeyEvent*>(event))) return true;
    if (event->type() == QEvent::KeyRelease && GridKeyRelease(static_cast<QKeyEvent*>(event))) return true;
    // Losing the focus ends a jog, because the release would go elsewhere.
    if (event->type() == QEvent::FocusOut) StopJog(robots::JogStop::FocusLost);
  }
  return QWidget::eventFilter(watched, event);
}

void RobotView::focusOutEvent(QFocusEvent* event) {
  StopJog(robots::JogStop::FocusLost);
  QWidget::focusOutEvent(event);
}

bool RobotView::GridKey(QKeyEvent* event) {
  robots::RobotControl* control = m_editor->Control();
  const bool keypad = event->modifiers().testFlag(Qt::KeypadModifier);
  // Only keypad plus and minus jog; the same keys on the main keyboard are ordinary input.
  const bool jogKey = keypad && (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Minus);
  if (control && control->Jogging()) {
    if (jogKey && event->key() == m_jogKey && event->isAutoRepeat()) {
      // The key is still down: its repeats never start another jog.
      m_repeatSeen = true;
      control->JogStillHeld();
      return true;
    }
    // During a jog any other key stops it; a second jog key is swallowed, so it never starts a new
    // jog straight away.
    StopJog(robots::JogStop::OtherKey);
    if (jogKey) return true;
  }
  if (jogKey) {
    // A repeat with no jog running is swallowed, so holding a key after a stop does not restart
    // the jog.
    if (event->isAutoRepeat() || !control) return true;
    // Plus jogs one way and minus the other, with Ctrl passed on; the key is remembered only when
    // JogPress reports that a jog started.
    if (control->JogPress(event->key() == Qt::Key_Plus, event->modifiers().testFlag(Qt::ControlModifier))) {
      m_jogKey = event->key();
      m_repeatSeen = false;
    }
    Refresh();
    return true;
  }
  switch (event->key()) {
    // Home and End go to the first and last line while keeping the current column.
    case Qt::Key_Home: m_grid->setCurrentIndex(m_model->index(0, m_editor->CurrentColumn())); return true;
    case Qt::Key_End:
      m_grid->setCurrentIndex(m_model->index(m_editor->LineCount() - 1, m_editor->CurrentColumn()));
      return true;
    default: break;
  }
  // Value cells take digits and "." only; everything else typed is dropped.
  const QString text = event->text();
  if (m_editor->CurrentColumn() > 0 && text.size() == 1 && text[0].isPrint() &&
      !robots::IsValueCharacter(text[0].toLatin1()))
    return true;
  // A digit in a value cell switches the editor to keyboard entry; returning false lets the grid
  // start editing on it.
  if (m_editor->CurrentColumn() > 0 && text.size() == 1 && text[0].isDigit()) m_editor->SwitchToKeyboard();
  return false;
}

bool RobotView::GridKeyRelease(QKeyEvent* event) {
  // Only the release of the jog key is handled; other releases go to the grid.
  if (event->key() != m_jogKey || m_jogKey == 0) return false;
  // The platform's auto-repeat sends a release before each repeat: only a
  // real release ends the jog.
  if (event->isAutoRepeat()) return true;
  StopJog(robots::JogStop::Released);
  return true;
}

// Returns the view as a plain QWidget for its parent to own.
QWidget* CreateRobotView(robots::RobotProgramEditor& editor, TickGate* gate, QWidget* parent) {
  return new RobotView(editor, gate, parent);
}

}  // namespace teska::ui
