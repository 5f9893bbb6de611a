/*
 * Builds the mill's or lathe's control panel as a dialog that owns a CncPanel. Menu actions,
 * buttons, list picks and tool-offset edits all go to the panel, and Refresh then copies the
 * panel's status texts and enabled states back into the widgets. m_filling is set while the dialog
 * writes widgets from code, so handlers that would echo the change back to the panel ignore it.
 * Three timers drive it: the panel tick reads the machine and closes the dialog when the panel
 * reports failure; a 50 ms watch checks a running jog; a 100 ms timer reports held jog buttons.
 * Jog buttons are watched through eventFilter, and losing focus, losing activation or a modal
 * window stops a jog.
 */
#include "ui/cnc/CncPanelDialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/Numbers.h"
#include "platform/QtText.h"
#include "ui/Dialogs.h"
#include "ui/ServiceWindow.h"

namespace teska::ui {

using platform::Q;

namespace {

constexpr int kJogHeldMs = 100;  // a held button says so this often
constexpr int kWatchMs = 50;     // the jog's watch looks this often

QComboBox* List(const std::vector<std::string>& items, QWidget* parent) {
  auto* box = new QComboBox(parent);
  for (const std::string& item : items) box->addItem(Q(item));
  return box;
}

}  // namespace

CncPanelDialog::CncPanelDialog(std::unique_ptr<cnc::CncPanel> panel, bool serviceMenus, QWidget* parent,
                               ServiceWindow* service)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_panel(std::move(panel)) {
  // lathe decides the object name, the axes in the backlash menu, the jog layout, the status
  // columns and the bottom frame.
  const bool lathe = m_panel->IsLathe();
  setObjectName(lathe ? QStringLiteral("LathePanel") : QStringLiteral("MillPanel"));
  setWindowTitle(Q(m_panel->Caption()));
  QFont f(QStringLiteral("Arial"), 9);
  f.setBold(true);
  setFont(f);
  auto* layout = new QVBoxLayout(this);
  auto* bar = new QMenuBar(this);
  layout->setMenuBar(bar);
  m_setup = bar->addMenu(QStringLiteral("&Setup"));
  QMenu* backlash = m_setup->addMenu(QStringLiteral("&Backlash"));
  // One backlash action per axis: X and Z on the lathe, X, Y and Z on the mill.
  for (const char axis : lathe ? std::string("XZ") : std::string("XYZ")) {
    backlash->addAction(QStringLiteral("Set &%1 Backlash Compensation").arg(QChar(axis)), this,
                        [this, axis] { m_panel->Backlash(axis); });
  }
  m_setup->addAction(QStringLiteral("&Spindle speed"), this, [this] { m_panel->SpindleSpeed(); });
  // The Setup menu exists either way but is shown only with serviceMenus.
  m_setup->menuAction()->setVisible(serviceMenus);
  if (!lathe) {
    QMenu* calibration = bar->addMenu(QStringLiteral("&Mill Calibration"));
    m_hardHome = calibration->addAction(QStringLiteral("&Hard Home"), this, [this] {
      m_panel->HardHome();
      // Homing can change which actions and buttons are enabled, so the widgets are read back at
      // once.
      Refresh();
    });
    m_setDatum = calibration->addAction(QStringLiteral("&Set datum"), this, [this] {
      m_panel->SetDatum();
      Refresh();
    });
  }
  bar->addAction(QStringLiteral("&About"), this, [this] { m_panel->About(); });

  // Slide Jog: arrows in a cross (mill: X and Y, then Z below; lathe: X up
  // and down, Z left and right).
  auto* jogFrame = new QGroupBox(QStringLiteral("Slide Jog"), this);
  auto* jogGrid = new QGridLayout(jogFrame);
  // The arrow at index i labels jog button i. The lathe uses only its own four arrows.
  const QString arrows[] = {QStringLiteral("\u2192"), QStringLiteral("\u2190"), QStringLiteral("\u2193"),
                            QStringLiteral("\u2191"), QStringLiteral("\u2191"), QStringLiteral("\u2193")};
  const QString latheArrows[] = {QStringLiteral("\u2193"), QStringLiteral("\u2191"), QStringLiteral("\u2192"),
                                 QStringLiteral("\u2190")};
  // Grid places: mill 0 right, 1 left, 2 down, 3 up, 4 Z up, 5 Z down; lathe
  // 0 bottom, 1 top, 2 right, 3 left.
  const int millPlace[6][2] = {{1, 2}, {1, 0}, {2, 1}, {0, 1}, {3, 0}, {3, 2}};
  const int lathePlace[4][2] = {{2, 1}, {0, 1}, {1, 2}, {1, 0}};
  const int jogs = lathe ? 4 : 6;
  // The index i is what eventFilter passes to JogPress and ColumnOfJogButton, so a button's place
  // in m_jog fixes its jog.
  for (int i = 0; i < jogs; ++i) {
    auto* b = new QPushButton(lathe ? latheArrows[i] : arrows[i], jogFrame);
    b->setObjectName(QStringLiteral("Jog%1").arg(i));
    b->setAutoDefault(false);
    // The filter lets eventFilter see presses, releases, keys and focus on the button itself;
    // clicked is never connected for jogs.
    b->installEventFilter(this);
    m_jog[static_cast<std::size_t>(i)] = b;
    const auto& at = lathe ? lathePlace[i] : millPlace[i];
    jogGrid->addWidget(b, at[0], at[1]);
  }
  // On the mill the Z label sits between the two Z buttons in row 3.
  if (!lathe) jogGrid->addWidget(new QLabel(QStringLiteral("Z"), jogFrame), 3, 1, Qt::AlignCenter);
  jogGrid->addWidget(new QLabel(QStringLiteral("Jog Feedrate"), jogFrame), 4, 0, 1, 3);
  m_feed = new QComboBox(jogFrame);
  jogGrid->addWidget(m_feed, 5, 0, 1, 3);

  auto* statusFrame = new QGroupBox(QStringLiteral("Status"), this);
  auto* statusLayout = new QVBoxLayout(statusFrame);
  const QStringList headings =
      lathe ? QStringList{QStringLiteral("Block"), QStringLiteral("X"), QStringLiteral("Z")}
            : QStringList{QStringLiteral("Block"), QStringLiteral("X"), QStringLiteral("Y"),
                          QStringLiteral("Z")};
  m_status = new QTableWidget(1, static_cast<int>(headings.size()), statusFrame);
  m_status->setHorizontalHeaderLabels(headings);
  m_status->verticalHeader()->hide();
  m_status->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  m_status->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_status->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_status->setMinimumWidth(lathe ? 220 : 280);
  // Exactly one row fits: header height plus that row's height plus 4 pixels, with scroll bars
  // off.
  m_status->setFixedHeight(m_status->horizontalHeader()->height() + m_status->rowHeight(0) + 4);
  for (int c = 0; c < m_status->columnCount(); ++c) {
    auto* item = new QTableWidgetItem;
    // Only the lathe's X and Z cells take a value: a tool offset.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The Block column and all mill cells stay read-only.
    if (lathe && c > 0) flags |= Qt::ItemIsEditable;
    item->setFlags(flags);
    m_status->setItem(0, c, item);
  }
  // AnyKeyPressed lets typing into a selected offset cell start an edit straight away.
  m_status->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
  connect(m_status, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    // Refresh's own setText also raises itemChanged. m_filling drops those, and column 0 never
    // holds an offset.
    if (m_filling || item->column() == 0) return;
    const QString typed = item->text();
    m_panel->EditToolOffset(item->column(), core::Val(typed.toStdString()));
    // The panel is ticked and read back, so the cell shows the value the panel kept, not the raw
    // typed text.
    m_panel->Tick();
    Refresh();
  });
  statusLayout->addWidget(m_status);
  auto* statusRow = new QHBoxLayout;
  m_metric = new QCheckBox(QStringLiteral("Metric"), statusFrame);
  statusRow->addWidget(m_metric);
  if (!lathe) {
    m_powerOn = new QLabel(QStringLiteral("POWER ON"), statusFrame);
    statusRow->addWidget(m_powerOn);
  }
  statusLayout->addLayout(statusRow);

  m_program = new QGroupBox(QStringLiteral("Program Control"), this);
  auto* programRow = new QHBoxLayout(m_program);
  m_pause = new QPushButton(QStringLiteral("&Pause"), m_program);
  m_abort = new QPushButton(QStringLiteral("A&bort"), m_program);
  m_continue = new QPushButton(QStringLiteral("&Continue"), m_program);
  for (QPushButton* b : {m_pause, m_abort, m_continue}) {
    b->setAutoDefault(false);
    programRow->addWidget(b);
  }
  using B = cnc::CncPanel::Button;
  // Builds a click handler for one panel button. Each press is followed by Refresh, because it can
  // change enabled states.
  const auto press = [this](B b) {
    return [this, b] {
      m_panel->Press(b);
      Refresh();
    };
  };
  connect(m_pause, &QPushButton::clicked, this, press(B::Pause));
  connect(m_abort, &QPushButton::clicked, this, press(B::Abort));
  connect(m_continue, &QPushButton::clicked, this, press(B::Continue));

  auto* spindleFrame = new QGroupBox(QStringLiteral("Spindle"), this);
  auto* spindleLayout = new QGridLayout(spindleFrame);
  if (!lathe) {
    m_cw = new QPushButton(QStringLiteral("CW"), spindleFrame);
    m_ccw = new QPushButton(QStringLiteral("CCW"), spindleFrame);
    m_cw->setAutoDefault(false);
    m_ccw->setAutoDefault(false);
    connect(m_cw, &QPushButton::clicked, this, press(B::Clockwise));
    connect(m_ccw, &QPushButton::clicked, this, press(B::CounterClockwise));
    spindleLayout->addWidget(m_cw, 0, 0);
    spindleLayout->addWidget(m_ccw, 0, 1);
  }
  spindleLayout->addWidget(new QLabel(QStringLiteral("Speed"), spindleFrame), 1, 0);
  m_spindle = List(m_panel->SpindleItems(), spindleFrame);
  spindleLayout->addWidget(m_spindle, 1, 1);

  auto* holdFrame = new QGroupBox(lathe ? QStringLiteral("Chuck") : QStringLiteral("Vice"), this);
  auto* holdRow = new QHBoxLayout(holdFrame);
  auto* open = new QPushButton(QStringLiteral("Open"), holdFrame);
  auto* closed = new QPushButton(QStringLiteral("Closed"), holdFrame);
  for (QPushButton* b : {open, closed}) {
    b->setAutoDefault(false);
    holdRow->addWidget(b);
  }
  connect(open, &QPushButton::clicked, this, press(B::Open));
  connect(closed, &QPushButton::clicked, this, press(B::Closed));

  auto* grid = new QGridLayout;
  grid->addWidget(jogFrame, 0, 0, 2, 1);
  grid->addWidget(statusFrame, 0, 1);
  grid->addWidget(m_program, 1, 1);
  grid->addWidget(spindleFrame, 2, 0);
  grid->addWidget(holdFrame, 2, 1);
  if (lathe) {
    auto* toolFrame = new QGroupBox(QStringLiteral("Tool"), this);
    auto* toolLayout = new QHBoxLayout(toolFrame);
    toolLayout->addWidget(new QLabel(QStringLiteral("Active"), toolFrame));
    m_tool = List(cnc::CncPanel::ToolItems(), toolFrame);
    // No tool is shown until the panel reports one. Refresh changes the list only when ToolIndex
    // has a value.
    m_tool->setCurrentIndex(-1);
    toolLayout->addWidget(m_tool);
    grid->addWidget(toolFrame, 3, 0, 1, 2);
  } else {
    auto* blaster = new QGroupBox(QStringLiteral("Swarf Blaster"), this);
    auto* blasterRow = new QHBoxLayout(blaster);
    auto* off = new QPushButton(QStringLiteral("Off"), blaster);
    auto* on = new QPushButton(QStringLiteral("On"), blaster);
    for (QPushButton* b : {off, on}) {
      b->setAutoDefault(false);
      blasterRow->addWidget(b);
    }
    connect(off, &QPushButton::clicked, this, press(B::BlasterOff));
    connect(on, &QPushButton::clicked, this, press(B::BlasterOn));
    grid->addWidget(blaster, 3, 0, 1, 2);
  }
  layout->addLayout(grid);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(ok, 0, Qt::AlignRight);

  // Opening: the lists filled and chosen from the machine.
  m_filling = true;
  // The panel is opened and the metric box set before any list or checkbox handler is connected.
  // Filling the widgets therefore sends nothing back.
  m_panel->Open();
  m_metric->setChecked(m_panel->Metric());
  m_filling = false;
  FillFeed();
  connect(m_feed, &QComboBox::activated, this, [this](int i) { m_panel->ChooseFeed(i); });
  connect(m_spindle, &QComboBox::activated, this, [this](int i) {
    m_panel->ChooseSpindle(i);
    Refresh();
  });
  if (m_tool) connect(m_tool, &QComboBox::activated, this, [this](int i) { m_panel->ChooseTool(i); });
  // The toggled handler ignores changes made under m_filling. After a unit change the feed list is
  // rebuilt from the panel.
  connect(m_metric, &QCheckBox::toggled, this, [this](bool on) {
    if (m_filling) return;
    m_panel->SetMetric(on);
    FillFeed();
  });
  Refresh();

  m_watch = new QTimer(this);
  m_watch->setInterval(kWatchMs);
  connect(m_watch, &QTimer::timeout, this, &CncPanelDialog::WatchJog);
  m_watch->start();
  auto* held = new QTimer(this);
  held->setInterval(kJogHeldMs);
  connect(held, &QTimer::timeout, this, [this] {
    // isDown stays true while a jog button is held with the mouse, so the panel hears JogStillHeld
    // every 100 ms for each held button.
    for (QPushButton* b : m_jog) {
      if (b && b->isDown()) m_panel->JogStillHeld();
    }
  });
  held->start();
  // The status shows at once, then at every tick.
  QTimer::singleShot(0, this, &CncPanelDialog::TickPanel);
  // With a service window the dialog shares its panel tick. Otherwise it runs its own timer at the
  // panel's kTickMs.
  if (service) {
    service->JoinPanelTick(this, [this] { TickPanel(); });
  } else {
    auto* tick = new QTimer(this);
    tick->setInterval(cnc::CncPanel::kTickMs);
    connect(tick, &QTimer::timeout, this, &CncPanelDialog::TickPanel);
    tick->start();
  }
}

// Close is called here as well as in done. The panel is reached through m_panel, which this dialog
// owns.
CncPanelDialog::~CncPanelDialog() { m_panel->Close(); }

void CncPanelDialog::FillFeed() {
  m_filling = true;
  m_feed->clear();
  for (const std::string& item : m_panel->FeedItems()) m_feed->addItem(Q(item));
  m_feed->setCurrentIndex(m_panel->FeedIndex());
  m_filling = false;
}

void CncPanelDialog::TickPanel() {
  // A hidden dialog neither ticks the panel nor refreshes.
  if (!isVisible()) return;
  // A failed tick closes the dialog through reject, which reaches done and so closes the panel.
  if (!m_panel->Tick()) {
    reject();
    return;
  }
  Refresh();
}

void CncPanelDialog::WatchJog() {
  // Nothing is checked while no jog runs.
  if (!m_panel->Jogging()) return;
  // Another modal window over the panel (a message, a question) stops it.
  QWidget* modal = QApplication::activeModalWidget();
  // The dialog itself being the modal widget does not count, since it is shown with exec.
  if (modal != nullptr && modal != this) {
    m_panel->StopJog(cnc::PanelJogStop::ModalWindow);
    return;
  }
  m_panel->WatchJog();
}

void CncPanelDialog::Refresh() {
  m_filling = true;
  const auto& texts = m_panel->StatusTexts();
  // Only as many cells are written as both the table and the text list have.
  for (int c = 0; c < m_status->columnCount() && c < static_cast<int>(texts.size()); ++c) {
    QTableWidgetItem* item = m_status->item(0, c);
    const QString text = Q(texts[static_cast<std::size_t>(c)]);
    // A cell being edited keeps what is typed.
    QWidget* focus = QApplication::focusWidget();
    // The cell counts as being edited when it is current and focus sits in a child of the table,
    // which is the open editor, rather than the table itself.
    const bool editing = m_status->currentItem() == item && focus != nullptr && focus != m_status &&
                         m_status->isAncestorOf(focus);
    // Unchanged text is not set again, so no needless itemChanged is raised.
    if (item->text() != text && !editing) item->setText(text);
  }
  m_program->setEnabled(m_panel->ProgramFrameEnabled());
  m_pause->setEnabled(m_panel->PauseEnabled());
  m_abort->setEnabled(m_panel->AbortEnabled());
  m_continue->setEnabled(m_panel->ContinueEnabled());
  if (m_powerOn) m_powerOn->setVisible(m_panel->PowerOnShown());
  if (m_cw) {
    m_cw->setEnabled(m_panel->DirectionEnabled());
    m_ccw->setEnabled(m_panel->DirectionEnabled());
  }
  m_spindle->setEnabled(m_panel->SpindleListEnabled());
  // No spindle index leaves the speed list with nothing selected, as index -1.
  m_spindle->setCurrentIndex(m_panel->SpindleIndex() ? *m_panel->SpindleIndex() : -1);
  if (m_tool && m_panel->ToolIndex()) m_tool->setCurrentIndex(*m_panel->ToolIndex());
  // m_hardHome and m_setDatum exist only on the mill and are created together, so one check covers
  // both.
  if (m_hardHome) {
    m_hardHome->setEnabled(m_panel->HardHomeEnabled());
    m_setDatum->setEnabled(m_panel->SetDatumEnabled());
  }
  m_filling = false;
}

void CncPanelDialog::Highlight(int column) {
  // A negative column clears the selection. Otherwise the column counts from 1: column 2 selects
  // table column 1, the X cell.
  if (column < 0) {
    m_status->clearSelection();
    return;
  }
  m_status->setCurrentCell(0, column - 1);
}

bool CncPanelDialog::eventFilter(QObject* watched, QEvent* event) {
  for (int i = 0; i < static_cast<int>(m_jog.size()); ++i) {
    // Events for widgets other than the jog buttons go straight to QDialog.
    if (watched != m_jog[static_cast<std::size_t>(i)] || watched == nullptr) continue;
    switch (event->type()) {
      case QEvent::MouseButtonPress: m_panel->JogPress(i); break;
      case QEvent::MouseButtonRelease: m_panel->JogRelease(); break;
      case QEvent::KeyPress:
      case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only Space, Return and Enter jog; other keys are left to the button and the dialog.
        if (key->key() != Qt::Key_Space && key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) break;
        // An auto-repeated press only says the key is still held, and an auto-repeated release is
        // swallowed. A jog therefore starts once and stops only on the real release.
        if (key->isAutoRepeat()) {
          if (event->type() == QEvent::KeyPress) m_panel->JogStillHeld();
          return true;
        }
        if (event->type() == QEvent::KeyPress) {
          m_panel->JogPress(i);
        } else {
          m_panel->JogRelease();
        }
        return true;
      }
      // Focus on a jog button highlights its axis in the status row, and losing focus stops any
      // jog.
      case QEvent::FocusIn: Highlight(cnc::CncPanel::ColumnOfJogButton(i, m_panel->IsLathe())); break;
      case QEvent::FocusOut: m_panel->StopJog(cnc::PanelJogStop::FocusLost); break;
      default: break;
    }
  }
  // Mouse events are not consumed, so the button still goes down and up. The held timer's isDown
  // check relies on that.
  return QDialog::eventFilter(watched, event);
}

void CncPanelDialog::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // Losing activation, for example when another window comes forward, stops any jog.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow())
    m_panel->StopJog(cnc::PanelJogStop::FocusLost);
}

void CncPanelDialog::done(int result) {
  // Every way of closing, whether OK, reject or a failed tick, passes through here, so the panel
  // is closed before the dialog finishes.
  m_panel->Close();
  QDialog::done(result);
}

void OpenCncPanel(std::unique_ptr<cnc::CncPanel> panel, bool serviceMenus, QWidget& mainWindow,
                  ServiceWindow* service) {
  // The dialog lives on this stack frame and takes ownership of the panel. exec returns only once
  // it has closed.
  CncPanelDialog dialog(std::move(panel), serviceMenus, &mainWindow, service);
  CentreDialog(dialog, mainWindow);
  dialog.exec();
}

}  // namespace teska::ui
