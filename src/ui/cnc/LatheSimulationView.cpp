/*
 * Draws and drives a step-by-step run of the lathe program. Prepare copies the program and
 * settings out of the lathe editor's transfer area into a LatheSimulation. Tick, Advance and
 * AfterSteps then extend the run, while m_scrub records each step, so the slider, Back and To Row
 * can move through the steps without running them again. The stock profile is moved to the shown
 * step, and tool paths are painted bit by bit into the off-screen image m_paths, which Paint lays
 * under the comparison, selection and tool. Ticks come from the TickGate hook and are active only
 * while running, and Finish empties the transfer area, so the next start prepares again.
 */
#include "ui/cnc/LatheSimulationView.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "cnc/CncProgramEditor.h"
#include "cnc/CycleTime.h"
#include "core/DeviceKinds.h"
#include "core/Numbers.h"
#include "core/Prompts.h"
#include "core/WindowCommands.h"
#include "core/WindowMenus.h"
#include "core/Workcell.h"
#include "platform/QtText.h"
#include "ui/TickGate.h"

namespace teska::ui {

using platform::Q;

namespace {

// The longest a fast tick keeps the event loop waiting: the other windows'
// ticks and the streaming to a machine go on between fast ticks.
constexpr qint64 kFastSliceMs = 15;
// How near a click must come to a drawn segment, in pixels.
constexpr double kHitPixels = 4;
// Room above the bar for the tool (counts).
constexpr double kToolRoom = 2000;
// Counts per millimetre. kCellCounts is a tenth of it: the Z length of one profile cell, which
// Paint multiplies by the cell index.
constexpr double kCountsPerMm = 400.0 / 3.0;
constexpr double kCellCounts = kCountsPerMm / 10;
constexpr double kTan55 = 1.4281480067421144;

const QColor kBackground(255, 255, 255);
const QColor kStock(192, 192, 192);
const QColor kBarOutline(150, 150, 150);
const QColor kChuck(96, 96, 96);
const QColor kAxis(0, 0, 128);
const QColor kToolBody(70, 70, 90);
const QColor kSelection(255, 140, 0);
// The part and tool path of a program compared with this one: a colour none
// of the run's own paths has.
const QColor kComparison(0, 160, 170);

// Lines and arcs share one colour; DrawPaths also dashes rapids.
QColor ColourOf(cnc::LatheSegmentKind kind) {
  switch (kind) {
    case cnc::LatheSegmentKind::Rapid: return {0, 0, 255};
    case cnc::LatheSegmentKind::Line:
    case cnc::LatheSegmentKind::Arc: return {220, 0, 0};
    case cnc::LatheSegmentKind::Thread: return {0, 140, 0};
    case cnc::LatheSegmentKind::Bore: return {200, 0, 200};
    case cnc::LatheSegmentKind::Pass: return {140, 0, 0};
  }
  return Qt::black;
}

// Counts become millimetres through kMillimetreScale, with one decimal and a trailing "mm".
QString Millimetres(double counts) {
  return Q(core::FormatNumber(counts * static_cast<double>(cnc::kMillimetreScale), "#0.0") + "mm");
}

// rfind at position 0 tests for a prefix. Warnings with this prefix stop a run only while "&Pause
// on error" is checked.
bool DepthOfCutWarning(const std::string& text) { return text.rfind("Depth Of Cut", 0) == 0; }

// The pixels a segment of the run is drawn through.
template <typename ToPixel>
QPolygonF PathPixels(const cnc::LatheSimulation& simulation, std::size_t index, ToPixel pixel) {
  QPolygonF line;
  for (const cnc::LathePoint& point : cnc::LatheSegmentPath(simulation, index))
    line << pixel(point.X, point.Z);
  return line;
}

// A tool's outline about its tip, in millimetres: (along Z, above the tip).
std::vector<QPointF> ToolOutline(int tool) {
  const double flank = 1 / kTan55;
  switch (tool) {
    case 1: return {{0, 0}, {16 * flank, 16}, {29, 16}, {29, 3}, {4, 0}};
    case 2: return {{0, 0}, {0.5, 13}, {-10, 13}, {-10, 13 - 10 * kTan55 + 2}, {-13 * flank + 3, 3}};
    case 3: return {{0, 0}, {1.5, 3}, {5, 3}, {5, 13}, {-5, 13}, {-5, 3}, {-1.5, 3}};
    default: return {{0, 2}, {80, 2}, {80, -2}, {0, -2}};
  }
}

}  // namespace

// --- Canvas ----------------------------------------------------------------------------

LatheCanvas::LatheCanvas(LatheSimulationView& view) : QWidget(&view), m_view(&view) {
  setObjectName(QStringLiteral("LatheDrawing"));
  setMinimumSize(200, 100);
  // Opaque painting is possible because Paint fills the whole canvas first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize LatheCanvas::sizeHint() const { return {640, 360}; }

void LatheCanvas::paintEvent(QPaintEvent* /*event*/) {
  QPainter p(this);
  m_view->Paint(p);
}

void LatheCanvas::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_view->Rescale();
}

void LatheCanvas::mousePressEvent(QMouseEvent* event) {
  // Only left clicks select, and ClickAt receives canvas pixel coordinates.
  if (event->button() == Qt::LeftButton) m_view->ClickAt(event->position().toPoint());
}

// --- View ------------------------------------------------------------------------------

LatheSimulationView::LatheSimulationView(LatheGraphicsWindow& window, LatheSimulationHooks hooks,
                                         QWidget* parent)
    : QWidget(parent), m_window(&window), m_hooks(std::move(hooks)) {
  setObjectName(QStringLiteral("LatheGraphicalExecution"));
  m_canvas = new LatheCanvas(*this);
  auto* bar = new QHBoxLayout;
  const char* names[ButtonCount] = {"Back", "&Step", "&Start", "&Abort", "To Row"};
  const char* tips[ButtonCount] = {"Back one block", "Forward one block", "Start or pause the run",
                                   "Stop the run", "Run to the row selected in the program"};
  for (int i = 0; i < ButtonCount; ++i) {
    m_buttons[i] = new QPushButton(QString::fromLatin1(names[i]), this);
    m_buttons[i]->setFocusPolicy(Qt::NoFocus);
    m_buttons[i]->setToolTip(QString::fromLatin1(tips[i]));
    bar->addWidget(m_buttons[i]);
  }
  m_fast = new QCheckBox(QStringLiteral("Fast"), this);
  m_fast->setToolTip(QStringLiteral("Run without drawing"));
  bar->addWidget(m_fast);
  m_slider = new QSlider(Qt::Horizontal, this);
  // The range stays 0..0 until UpdateControls sets it to the number of recorded steps.
  m_slider->setRange(0, 0);
  bar->addWidget(m_slider, 1);
  const auto addLabel = [this, bar](const QString& name) {
    bar->addWidget(new QLabel(name, this));
    auto* value = new QLabel(this);
    value->setMinimumWidth(56);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setFrameShape(QFrame::StyledPanel);
    bar->addWidget(value);
    return value;
  };
  m_x = addLabel(QStringLiteral("X"));
  m_z = addLabel(QStringLiteral("Z"));
  m_doc = addLabel(QStringLiteral("DoC"));
  m_time = addLabel(QStringLiteral("Time"));
  m_time->setObjectName(QStringLiteral("CycleTime"));
  m_time->setToolTip(QStringLiteral("Estimated machining time of the blocks run"));

  m_warning = new QFrame(this);
  m_warning->setObjectName(QStringLiteral("WARNING"));
  m_warning->setFrameShape(QFrame::Box);
  auto* warningLayout = new QHBoxLayout(m_warning);
  auto* icon = new QLabel(m_warning);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
  auto* title = new QLabel(QStringLiteral("WARNING"), m_warning);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  m_warningText = new QLabel(m_warning);
  warningLayout->addWidget(icon);
  warningLayout->addWidget(title);
  warningLayout->addWidget(m_warningText, 1);
  m_warning->hide();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_canvas, 1);
  layout->addWidget(m_warning);
  layout->addLayout(bar);

  connect(m_buttons[Back], &QPushButton::clicked, this, &LatheSimulationView::StepBack);
  connect(m_buttons[Step], &QPushButton::clicked, this, &LatheSimulationView::StepForward);
  connect(m_buttons[Start], &QPushButton::clicked, this, &LatheSimulationView::StartOrPause);
  connect(m_buttons[Abort], &QPushButton::clicked, this, &LatheSimulationView::AbortRun);
  connect(m_buttons[ToRow], &QPushButton::clicked, this, &LatheSimulationView::RunToSelectedRow);
  connect(m_fast, &QCheckBox::toggled, this, [this] { m_canvas->update(); });
  // Dragging pauses the run and shows a recorded step. ShowStep caps the step at what m_scrub
  // holds and does not advance the simulation.
  connect(m_slider, &QSlider::sliderMoved, this, [this](int value) {
    Pause();
    ShowStep(static_cast<std::size_t>(value));
  });
  // The read is queued to the event loop so value() returns the slider's new position; Pause and
  // ShowStep then follow as for a drag.
  connect(m_slider, &QSlider::actionTriggered, this, [this](int) {
    // Keys and page clicks on the slider: its position is set after this.
    QMetaObject::invokeMethod(
        this,
        [this] {
          const int value = m_slider->value();
          Pause();
          ShowStep(static_cast<std::size_t>(value));
        },
        Qt::QueuedConnection);
  });

  auto* setup = new QMenu(QStringLiteral("&Setup"), this);
  setup->addAction(QStringLiteral("Lathe &Setup..."), this, &LatheSimulationView::EditSetup);
  auto* options = new QMenu(QStringLiteral("&Options"), this);
  const char* items[4] = {"Show &Cut", "Show &Tool", "Show &Running Coordinates", "&Pause on error"};
  for (int i = 0; i < 4; ++i) {
    m_options[i] = options->addAction(QString::fromLatin1(items[i]));
    m_options[i]->setCheckable(true);
    // Every option starts checked except "Show Running Coordinates". Elsewhere m_options index 0
    // is cut, 1 is tool, 2 is coordinates and 3 is pause on error.
    m_options[i]->setChecked(i != 2);
    connect(m_options[i], &QAction::toggled, this, [this] {
      UpdateControls();
      m_canvas->update();
    });
  }
  m_menus << setup << options;

  // The tick is registered once and left inactive; StartRun, Pause, AfterSteps and Finish switch
  // it. Without a gate nothing ticks, and the run moves only through Step.
  if (m_hooks.Gate) {
    m_tickId = m_hooks.Gate->Add(1, [this] { Tick(); });
    m_hooks.Gate->SetActive(m_tickId, false);
  }
  // The window's Exe toggles like Start/Pause, except that it prepares afresh before every start,
  // while StartRun keeps a prepared run that has not ended.
  m_window->Exe = [this] {
    if (m_running) {
      Pause();
      return;
    }
    if (Prepare()) StartRun();
  };
  UpdateControls();
}

LatheSimulationView::~LatheSimulationView() {
  // Exe is cleared so the window no longer calls this view, and then the tick is removed.
  m_window->Exe = nullptr;
  if (m_hooks.Gate) m_hooks.Gate->Remove(m_tickId);
}

cnc::CncProgramEditor* LatheSimulationView::FindLathe() const {
  return m_hooks.Cell ? cnc::FindCncWindow(*m_hooks.Cell, core::kind::kQuarnLathe) : nullptr;
}

// Rebuilds everything from the lathe window. With no lathe or transfer area it shows a message,
// drops the simulation, asks for the window to close and returns false. The program and settings
// copied here are the ones the run uses; later edits in the lathe window reach the run only at the
// next Prepare.
bool LatheSimulationView::Prepare() {
  Pause();
  HideWarning();
  cnc::CncProgramEditor* lathe = FindLathe();
  m_lathe = lathe;
  if (!lathe || !lathe->TransferArea()) {
    if (m_hooks.Prompts) m_hooks.Prompts->Message("Dermot's made another cock-up, Sorry");
    m_simulation.reset();
    if (m_hooks.Close) m_hooks.Close();
    return false;
  }
  cnc::CncTransferArea& area = *lathe->TransferArea();
  // The stock of the current settings, with its defaults written back.
  core::SendWindowCommand(*lathe, "CopyD");
  cnc::CncSettings settings = area.Settings.ProgramSettings(core::kind::kQuarnLathe);
  // Only when ApplyStockDefaults reports a change are the settings written back to the area and
  // sent with GetD, so the lathe window sees the defaults too.
  if (cnc::ApplyStockDefaults(settings)) {
    area.Settings.Fill(settings, core::kind::kQuarnLathe);
    core::SendWindowCommand(*lathe, "GetD");
  }
  // entry stays -1 without a workcell, or when the lathe is not found as a device window. The
  // caption name is then empty and no calibration is looked up.
  int entry = -1;
  if (m_hooks.Cell) {
    entry = core::DeviceEntryOfWindow(*m_hooks.Cell, *lathe);
    const std::string name =
        entry >= 0 ? m_hooks.Cell->Devices[static_cast<std::size_t>(entry)].Name : std::string();
    m_window->Caption = name + " Graphical Execution";
    if (m_hooks.CaptionChanged) m_hooks.CaptionChanged();
  }
  if (m_hooks.ShowGrid) m_hooks.ShowGrid(*lathe, true);
  // After the Copy command, the blocks, comments and pens are read from the transfer area into
  // m_program, so later changes to the area do not touch this run.
  core::SendWindowCommand(*lathe, "Copy");
  m_program = cnc::CncProgram{};
  m_program.Blocks = area.Blocks;
  m_program.Comments = area.Comments;
  m_program.Pens = area.Pens;
  m_program.Settings = settings;

  cnc::LatheSimulationSetup setup;
  if (m_hooks.Calibration && entry >= 0) {
    if (auto record = m_hooks.Calibration(entry)) setup.Calibration = *record;
  }
  // A depth of cut over the limit is reported always; "&Pause on error"
  // decides at the time whether the run stops for it.
  setup.PauseOnError = true;
  m_simulation = std::make_unique<cnc::LatheSimulation>(m_program, setup);
  // Resets the bookkeeping of each run: recorded steps, the depth of cut and tool of each step,
  // the drawn and shown counts, and the messages already passed on.
  m_scrub.Clear(*m_simulation);
  m_docs.clear();
  m_tools.clear();
  // Step 0 has no recorded position or tool, so Paint and UpdateControls use m_start and
  // m_startTool for it. The first block's T counts only when it lies in 1..kLatheTools; otherwise
  // tool 1 is used.
  m_start = m_simulation->Final();
  m_startTool = 1;
  if (!m_program.Blocks.empty() && m_program.Blocks.front().T >= 1 &&
      m_program.Blocks.front().T <= cnc::kLatheTools)
    m_startTool = m_program.Blocks.front().T;
  m_profile = m_simulation->Profile();
  m_shown = 0;
  m_drawn = 0;
  m_messages = 0;
  m_selected.reset();
  m_targetRow.reset();
  m_ended = false;
  // Rescale also redraws the now empty paths image for the new stock size.
  Rescale();
  if (m_hooks.Raise) m_hooks.Raise(*lathe);
  UpdateControls();
  return true;
}

// Only the first activation prepares; after that the prepared run is kept.
void LatheSimulationView::Activated() {
  if (!m_simulation) Prepare();
}

void LatheSimulationView::StartRun() {
  HideWarning();
  // A run that was never prepared, or that ended through Finish, starts over from a fresh Prepare.
  if (!m_simulation || m_ended) {
    if (!Prepare()) return;
  }
  // After scrubbing back, the view jumps to the last recorded step, so the run continues from
  // where the simulation really is.
  if (m_shown < m_scrub.Steps()) ShowStep(m_scrub.Steps());
  m_running = true;
  if (m_hooks.Gate) m_hooks.Gate->SetActive(m_tickId, true);
  UpdateControls();
}

void LatheSimulationView::Pause() {
  // Only a pause that stops a running run moves the lathe grid to the shown step's row.
  const bool was = m_running;
  m_running = false;
  if (m_hooks.Gate) m_hooks.Gate->SetActive(m_tickId, false);
  if (was && m_lathe) ShowGridRow(m_scrub.BlockAt(m_shown), false);
  UpdateControls();
}

// Called when a lathe window goes away. Only the window in use is dropped, after pausing, so
// nothing later reaches it.
void LatheSimulationView::Forget(const core::WindowModel& lathe) {
  if (&lathe != m_lathe) return;
  Pause();
  m_lathe = nullptr;
}

void LatheSimulationView::StartOrPause() {
  if (m_running) {
    Pause();
  } else {
    StartRun();
  }
}

// One simulation tick. A depth of cut and a tool are recorded only when the scrub gained a step,
// which keeps m_docs and m_tools indexed like the steps. Returns whether to keep going.
bool LatheSimulationView::Advance() {
  if (!m_simulation || m_ended || m_simulation->Stopped()) return false;
  const std::size_t before = m_scrub.Steps();
  const bool more = m_scrub.Tick(*m_simulation);
  if (m_scrub.Steps() > before) {
    m_docs.push_back(m_simulation->BlockDepthOfCut());
    m_tools.push_back(m_simulation->Interpreter().Tool());
  }
  // When the simulation would stop only for a depth-of-cut warning and "&Pause on error" is off,
  // true is returned so the run carries on.
  const std::string& warning = m_simulation->Warning();
  // Without "&Pause on error" a deep cut does not stop the run.
  if (!more && !m_simulation->Stopped() && DepthOfCutWarning(warning) && !m_options[3]->isChecked())
    return true;
  return more;
}

// In fast mode Advance repeats until kFastSliceMs has passed or the run cannot go on; otherwise
// there is one Advance per tick. Reaching the To Row target clears it and sets m_running false,
// which lets AfterSteps switch the tick off.
void LatheSimulationView::Tick() {
  if (!m_running || !m_simulation) return;
  QElapsedTimer slice;
  slice.start();
  bool more = true;
  do {
    more = Advance();
    // BlockAt(Steps()) is the block of the newest recorded step, compared with the row that To Row
    // asked for.
    if (m_targetRow && m_scrub.BlockAt(m_scrub.Steps()) == *m_targetRow) {
      m_targetRow.reset();
      m_running = false;
      break;
    }
  } while (more && m_fast->isChecked() && slice.elapsed() < kFastSliceMs);
  AfterSteps();
}

// Shows what the steps cut and said, and stops the run when it ended or
// paused on a warning.
void LatheSimulationView::AfterSteps() {
  // Moves the stock profile from the last shown step to the newest one and draws only the segments
  // not drawn yet.
  m_scrub.MoveProfile(m_profile, m_shown, m_scrub.Steps());
  m_shown = m_scrub.Steps();
  DrawPaths(m_drawn, m_scrub.SegmentsAt(m_shown));
  const bool stopped = m_simulation->Stopped();
  const std::string warning = m_simulation->Warning();
  // A warning pauses the run unless it is a depth-of-cut warning with "&Pause on error" off. A
  // stopped simulation is not a pause; it is finished below.
  const bool paused =
      !stopped && !warning.empty() && (!DepthOfCutWarning(warning) || m_options[3]->isChecked());
  if (stopped || paused || !m_running) {
    m_running = false;
    if (m_hooks.Gate) m_hooks.Gate->SetActive(m_tickId, false);
  }
  UpdateControls();
  m_canvas->update();
  if (m_simulation->Failed()) {
    // The picture as it stopped, then the message.
    m_canvas->repaint();
    ShowMessages();
    Finish();
    return;
  }
  ShowMessages();
  if (stopped) {
    Finish();
    return;
  }
  // The row of the shown step becomes the lathe grid's current row while the run goes on or
  // pauses.
  ShowGridRow(m_scrub.BlockAt(m_shown), m_running);
  if (paused) ShowWarning(warning);
}

// Ends the run: it clears the To Row target, unchecks Fast so the next run draws, and empties the
// lathe's transfer area, leaving a single empty comment. m_ended makes the next Start or Exe call
// Prepare again.
void LatheSimulationView::Finish() {
  m_running = false;
  m_ended = true;
  m_targetRow.reset();
  if (m_hooks.Gate) m_hooks.Gate->SetActive(m_tickId, false);
  m_fast->setChecked(false);
  HideWarning();
  m_canvas->update();
  if (m_lathe) {
    ShowGridRow(m_scrub.BlockAt(m_shown), false);
    if (cnc::CncTransferArea* area = m_lathe->TransferArea()) {
      area->Blocks.clear();
      area->Comments.assign(1, std::string());
    }
  }
  UpdateControls();
}

void LatheSimulationView::ShowMessages() {
  const auto& messages = m_simulation->Messages();
  // m_messages counts the messages already passed on, so each one is shown once although this runs
  // after every batch of steps.
  while (m_messages < messages.size()) {
    const std::string text = messages[m_messages++];
    if (m_hooks.Prompts) m_hooks.Prompts->Message(text);
  }
}

void LatheSimulationView::ShowWarning(const std::string& text) {
  m_warningText->setText(Q(text));
  m_warning->show();
}

void LatheSimulationView::HideWarning() { m_warning->hide(); }

QString LatheSimulationView::WarningText() const {
  // Empty while the warning frame is hidden.
  return m_warning->isVisible() ? m_warningText->text() : QString();
}

// Within the recorded steps this only moves the view one step forward. At the newest step it runs
// one simulation tick, preparing first if nothing is prepared; an ended run goes no further.
void LatheSimulationView::StepForward() {
  HideWarning();
  Pause();
  if (m_shown < m_scrub.Steps()) {
    ShowStep(m_shown + 1);
    return;
  }
  if (!m_simulation && !Prepare()) return;
  if (m_ended) return;
  Advance();
  AfterSteps();
}

// Back moves only through recorded steps; the simulation itself is not rewound.
void LatheSimulationView::StepBack() {
  HideWarning();
  Pause();
  if (m_shown > 0) ShowStep(m_shown - 1);
}

void LatheSimulationView::AbortRun() {
  HideWarning();
  Pause();
  // Abort ends the run as Finish does. The recorded steps stay, so Back and the slider still work
  // afterwards.
  if (m_simulation && !m_ended) Finish();
}

void LatheSimulationView::RunToSelectedRow() {
  HideWarning();
  if (!m_lathe) return;
  Pause();
  const int row = m_lathe->CurrentRow();
  // If a recorded step after the shown one belongs to the lathe's current row, that step is shown.
  // Otherwise the row becomes the target and the run goes on until Tick reaches it.
  if (const auto step = m_scrub.NextStepOfBlock(row, m_shown)) {
    ShowStep(*step);
    return;
  }
  // An ended run has no further steps in which to look for the row.
  if (m_ended) return;
  m_targetRow = row;
  StartRun();
}

void LatheSimulationView::ShowStep(std::size_t step) {
  if (!m_simulation) return;
  // The step is capped at the recorded steps. Going back before the drawn segments clears the
  // image and redraws it up to the step, since painted pixels cannot be taken off one by one;
  // going forward only adds segments.
  step = std::min(step, m_scrub.Steps());
  m_scrub.MoveProfile(m_profile, m_shown, step);
  m_shown = step;
  const std::size_t segments = m_scrub.SegmentsAt(step);
  if (segments < m_drawn) {
    m_drawn = segments;
    RedrawPaths();
  } else {
    DrawPaths(m_drawn, segments);
  }
  // A selection beyond the drawn segments is dropped, so nothing undrawn stays highlighted.
  if (m_selected && *m_selected >= m_drawn) m_selected.reset();
  ShowGridRow(m_scrub.BlockAt(step), m_running);
  UpdateControls();
  m_canvas->update();
}

void LatheSimulationView::ShowGridRow(int row, bool wholeRows) {
  // A row outside 1..RowCount leaves the grid's current row as it is, but the grid is still
  // refreshed.
  if (!m_lathe || !m_lathe->Loaded()) return;
  if (row >= 1 && row <= m_lathe->RowCount()) m_lathe->SetCurrentRow(row);
  if (m_hooks.ShowGrid) m_hooks.ShowGrid(*m_lathe, wholeRows);
}

// Inverts Pixel: X comes from the distance above the axis and Z from the distance right of the
// origin. The tolerance is kHitPixels divided by the scale, so it stays 4 pixels at any zoom, and
// only drawn segments can be hit.
void LatheSimulationView::ClickAt(QPoint pixel) {
  if (!m_simulation || m_scale <= 0) return;
  const double x = (m_origin.y() - pixel.y()) / m_scale;
  const double z = (pixel.x() - m_origin.x()) / m_scale;
  const auto& segments = m_simulation->Segments();
  const auto hit = cnc::NearestLatheSegment(*m_simulation, m_drawn, x, z, kHitPixels / m_scale);
  m_selected = hit;
  if (hit) {
    const auto step = m_scrub.StepOfSegment(*hit);
    // The grid row comes from the step that drew the segment, or from the segment's own block when
    // no step records it.
    ShowGridRow(step ? m_scrub.BlockAt(*step) : segments[*hit].Block, m_running);
  }
  m_canvas->update();
}

// Uses the lathe of the run, or else looks one up. Cancel leaves everything as it was. OK sends
// the settings back with GetD and prepares the run again, which drops its progress.
void LatheSimulationView::EditSetup() {
  cnc::CncProgramEditor* lathe = m_lathe ? m_lathe : FindLathe();
  if (!lathe || !lathe->TransferArea()) return;
  Pause();
  core::SendWindowCommand(*lathe, "CopyD");
  cnc::CncCurrentSettings& settings = lathe->TransferArea()->Settings;
  // A Setup hook, when one is given, replaces the built-in dialog.
  const bool changed = m_hooks.Setup ? m_hooks.Setup(settings) : ShowLatheSetupDialog(settings, this);
  if (!changed) return;
  core::SendWindowCommand(*lathe, "GetD");
  Prepare();
}

// --- Drawing ---------------------------------------------------------------------------

QPointF LatheSimulationView::Pixel(double x, double z) const {
  // Example: with the origin at (10, 200) and a scale of 0.01, X 1000 and Z 5000 land at pixel
  // (60, 190).
  return {m_origin.x() + z * m_scale, m_origin.y() - x * m_scale};
}

// Picks the smaller scale of BlankX across the width and BlankY plus kToolRoom down the height;
// zero or negative sizes count as 1. Example: a 640×360 canvas with BlankX 8000 and BlankY 4000
// gives min(640/8000, 360/6000) = 0.06.
void LatheSimulationView::Rescale() {
  const QSizeF area = m_canvas->size();
  const cnc::CncSettings& s = m_program.Settings;
  const double blankX = std::max<int>(1, s.BlankX);
  const double blankY = std::max<int>(1, s.BlankY) + kToolRoom;
  m_scale = std::min(area.width() / blankX, area.height() / blankY);
  // The bar in the middle; above it the room for the tool, below it the
  // bar's mirror image.
  const double length = std::max<int>(0, s.StockLength());
  // In that example top is (360 − 6000·0.06)/2 = 0 and the axis lies at (2000 + 4000/2)·0.06 = 240
  // pixels. The bar of length L is centred across the width.
  const double top = (area.height() - blankY * m_scale) / 2;
  m_origin =
      QPointF((area.width() - length * m_scale) / 2, top + (kToolRoom + (blankY - kToolRoom) / 2) * m_scale);
  // The path image is in pixels, so every change of scale redraws it.
  RedrawPaths();
}

void LatheSimulationView::RedrawPaths() {
  const QSize area = m_canvas->size().expandedTo(QSize(1, 1));
  // The image is reallocated only when the canvas size changes, and it is never smaller than 1×1.
  if (m_paths.size() != area) m_paths = QImage(area, QImage::Format_ARGB32_Premultiplied);
  m_paths.fill(Qt::transparent);
  // Redraws as many segments as had been drawn before.
  const std::size_t drawn = m_drawn;
  m_drawn = 0;
  DrawPaths(0, drawn);
  m_canvas->update();
}

void LatheSimulationView::DrawPaths(std::size_t from, std::size_t to) {
  if (!m_simulation) return;
  const auto& segments = m_simulation->Segments();
  to = std::min(to, segments.size());
  // An empty range can only raise m_drawn. ShowStep lowers it itself before calling RedrawPaths.
  if (to <= from) {
    m_drawn = std::max(m_drawn, to);
    return;
  }
  QPainter p(&m_paths);
  p.setRenderHint(QPainter::Antialiasing);
  for (std::size_t i = from; i < to; ++i) {
    const cnc::LatheSegment& s = segments[i];
    QPen pen(ColourOf(s.Kind), 1.5);
    if (s.Kind == cnc::LatheSegmentKind::Rapid) pen.setStyle(Qt::DashLine);
    p.setPen(pen);
    p.drawPolyline(PathPixels(*m_simulation, i, [this](double x, double z) { return Pixel(x, z); }));
  }
  m_drawn = std::max(m_drawn, to);
}

void LatheSimulationView::Paint(QPainter& p) const {
  const QRectF area(QPointF(0, 0), QSizeF(m_canvas->size()));
  p.fillRect(area, kBackground);
  const cnc::CncSettings& s = m_program.Settings;
  const double radius = std::max<int>(0, s.StockRadius());
  const double length = std::max<int>(0, s.StockLength());
  const double axis = m_origin.y();
  // While running fast the cut and the tool are left out; paths are still drawn.
  const bool fast = m_running && m_fast->isChecked();
  p.setRenderHint(QPainter::Antialiasing, false);
  // The chuck's jaws, left of Z 0.
  const double jaw = 8 * kCountsPerMm;
  // Jaws above and below the bar, from 8 mm left of Z 0 up to Z 0, and from 40% of the radius out
  // to 5 mm past it.
  p.fillRect(QRectF(Pixel(radius + 5 * kCountsPerMm, -jaw), Pixel(radius * 0.4, 0)), kChuck);
  p.fillRect(QRectF(Pixel(-radius * 0.4, -jaw), Pixel(-radius - 5 * kCountsPerMm, 0)), kChuck);
  // The bar as cut so far, both sides of the axis; removed material is white.
  const bool showCut = m_options[0]->isChecked() && !fast;
  // Each profile entry is the cut radius of one kCellCounts-wide cell. The upper outline steps
  // cell by cell from the axis at Z 0 to the axis at the end, and is then mirrored across the axis
  // (y → 2·axis − y) and added in reverse to close the polygon.
  if (showCut && !m_profile.empty()) {
    QPainterPath part;
    QPolygonF upper;
    upper << Pixel(0, 0);
    for (std::size_t c = 0; c < m_profile.size(); ++c) {
      const double x = m_profile[c];
      upper << Pixel(x, c * kCellCounts) << Pixel(x, (c + 1) * kCellCounts);
    }
    upper << Pixel(0, m_profile.size() * kCellCounts);
    QPolygonF whole = upper;
    for (auto it = upper.crbegin(); it != upper.crend(); ++it) whole << QPointF(it->x(), 2 * axis - it->y());
    p.setPen(Qt::NoPen);
    p.setBrush(kStock);
    p.drawPolygon(whole);
    // The bar as it was, for comparison.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kBarOutline, 1, Qt::DotLine));
    p.drawRect(QRectF(Pixel(radius, 0), Pixel(-radius, length)));
  } else {
    // With the cut hidden or no profile yet, the uncut bar is filled whole.
    p.fillRect(QRectF(Pixel(radius, 0), Pixel(-radius, length)), kStock);
  }
  // The spindle axis.
  p.setPen(QPen(kAxis, 1, Qt::DashDotLine));
  p.drawLine(QPointF(0, axis), QPointF(area.width(), axis));
  // Paths go over the stock and the axis, and under the comparison, the selection and the tool.
  p.drawImage(QPointF(0, 0), m_paths);
  p.setRenderHint(QPainter::Antialiasing);
  // The comparison outline is mirrored point by point but drawn as two open polylines, with no
  // fill.
  if (!m_compareProfile.empty() || !m_comparePaths.empty()) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kComparison, 1.5, Qt::DashLine, Qt::RoundCap, Qt::RoundJoin));
    // The other part's outline, both sides of the axis.
    QPolygonF upper;
    for (std::size_t c = 0; c < m_compareProfile.size(); ++c) {
      const double x = m_compareProfile[c];
      upper << Pixel(x, c * kCellCounts) << Pixel(x, (c + 1) * kCellCounts);
    }
    if (!upper.isEmpty()) upper << Pixel(0, m_compareProfile.size() * kCellCounts);  // the end face
    QPolygonF lower;
    for (const QPointF& point : upper) lower << QPointF(point.x(), 2 * axis - point.y());
    p.drawPolyline(upper);
    p.drawPolyline(lower);
    p.setPen(QPen(kComparison, 1, Qt::DashLine, Qt::RoundCap, Qt::RoundJoin));
    for (const auto& path : m_comparePaths) {
      QPolygonF line;
      for (const cnc::LathePoint& point : path) line << Pixel(point.X, point.Z);
      p.drawPolyline(line);
    }
  }
  // The selected segment over everything.
  if (m_simulation && m_selected && *m_selected < m_simulation->Segments().size()) {
    // The selection is drawn only while its index is still within the simulation's segments.
    p.setPen(QPen(kSelection, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(
        PathPixels(*m_simulation, *m_selected, [this](double x, double z) { return Pixel(x, z); }));
  }
  // The tool at its tip.
  if (m_simulation && m_options[1]->isChecked() && !fast) {
    // Step n shows the tool recorded for it (m_tools[n−1]) at the position after it; step 0 uses
    // the starting tool and position.
    const std::size_t step = std::min(m_shown, m_tools.size());
    const int tool = step == 0 ? m_startTool : m_tools[step - 1];
    const cnc::LathePoint at = step == 0 ? m_start : m_scrub.PositionAt(step);
    QPolygonF outline;
    for (const QPointF& mm : ToolOutline(tool))
      outline << Pixel(at.X + mm.y() * kCountsPerMm, at.Z + mm.x() * kCountsPerMm);
    // Tool 4 gets a wide white outline, all others a thin black one.
    if (tool == 4) {
      p.setPen(QPen(Qt::white, 3));
      p.setBrush(kToolBody);
    } else {
      p.setPen(QPen(Qt::black, 1));
      p.setBrush(kToolBody);
    }
    p.drawPolygon(outline);
  }
}

// Takes the other run's paths and profile; trailing cells with a radius of 0 or less are dropped,
// so the outline ends at the other bar's end face.
void LatheSimulationView::SetComparison(std::vector<std::vector<cnc::LathePoint>> paths,
                                        std::vector<std::int16_t> profile) {
  m_comparePaths = std::move(paths);
  m_compareProfile = std::move(profile);
  // Past the end of the other bar there is nothing to outline.
  while (!m_compareProfile.empty() && m_compareProfile.back() <= 0) m_compareProfile.pop_back();
  m_canvas->update();
}

// Renders exactly what Paint draws into an RGB32 image of the canvas size, at least 1×1.
QImage LatheSimulationView::Picture() const {
  QImage image(m_canvas->size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  QPainter p(&image);
  Paint(p);
  return image;
}

QString LatheSimulationView::PositionText() const {
  return QStringLiteral("X ") + m_x->text() + QStringLiteral(" Z ") + m_z->text() + QStringLiteral(" DoC ") +
         m_doc->text();
}

void LatheSimulationView::UpdateControls() {
  // stepping means a prepared run that has recorded steps and has not ended; it turns Step into
  // Continue.
  const bool stepping = m_simulation && !m_ended && m_scrub.Steps() > 0;
  m_buttons[Start]->setText(m_running ? QStringLiteral("&Pause") : QStringLiteral("&Start"));
  m_buttons[Step]->setText(stepping ? QStringLiteral("&Continue") : QStringLiteral("&Step"));
  m_buttons[Back]->setEnabled(m_shown > 0);
  // Step stays enabled before any Prepare, and after the end while recorded steps lie ahead of the
  // shown one.
  m_buttons[Step]->setEnabled(!m_simulation || !m_ended || m_shown < m_scrub.Steps());
  m_buttons[Abort]->setEnabled(m_simulation && !m_ended);
  // The step count is clamped to int for the slider, and the slider is updated under a signal
  // blocker.
  const int steps = static_cast<int>(std::min<std::size_t>(m_scrub.Steps(), INT32_MAX));
  const QSignalBlocker block(m_slider);
  m_slider->setRange(0, steps);
  m_slider->setValue(static_cast<int>(m_shown));
  if (!m_simulation) return;
  const bool fast = m_running && m_fast->isChecked();
  // During a fast run the coordinates are refreshed only while "Show Running Coordinates" is on.
  if (fast && !m_options[2]->isChecked()) return;
  const cnc::LathePoint at = m_shown == 0 ? m_start : m_scrub.PositionAt(m_shown);
  m_x->setText(Millimetres(at.X));
  m_z->setText(Millimetres(at.Z));
  // Step n shows m_docs[n−1], clamped to the recorded entries; step 0 shows 0.0mm.
  m_doc->setText(Millimetres(m_shown == 0 ? 0.0 : m_docs[std::min(m_shown, m_docs.size()) - 1]));
  m_time->setText(m_simulation ? Q(cnc::CycleTimeText(m_simulation->CycleSeconds())) : QString());
}

// --- Lathe Setup -----------------------------------------------------------------------

bool ShowLatheSetupDialog(cnc::CncCurrentSettings& settings, QWidget* parent) {
  // A modal dialog that edits the settings in place. Each field writes its value when it is left,
  // and Cancel restores the copy taken on entry and returns false; only OK returns true.
  QDialog dialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  dialog.setObjectName(QStringLiteral("LatheSetup"));
  dialog.setWindowTitle(QStringLiteral("Lathe Setup"));
  const cnc::CncCurrentSettings kept = settings;
  auto* form = new QFormLayout;
  struct Field {
    const char* Label;
    std::int16_t* Value;
    double Low;
    double High;
    const char* Format;
  };
  // Each field clamps its value in counts between Low and High; Format is the pattern used to show
  // it in millimetres.
  const Field fields[] = {{"Stock Radius (X)", &settings.StockRadius, 1, 27093.334, "#0.00"},
                          {"Stock Length (Z)", &settings.StockLength, 1, 13546.667, "##0.00"},
                          {"Max Depth of Cut", &settings.MaxDepthOfCut, 13.333333, 200, "##0.00"}};
  for (const Field& f : fields) {
    auto* box = new QLineEdit(&dialog);
    const auto show = [box, f] {
      box->setText(Q(core::FormatNumber(*f.Value * static_cast<double>(cnc::kMillimetreScale), f.Format)));
    };
    show();
    QObject::connect(box, &QLineEdit::editingFinished, box, [box, f, show] {
      // Millimetres to counts, at least one count, within the field's range.
      double c = box->text().trimmed().toDouble() * 133.33333333333334;
      if (c < 1) c = 1;
      c = std::clamp(c, f.Low, f.High);
      *f.Value = static_cast<std::int16_t>(std::lround(c));
      show();
    });
    form->addRow(QString::fromLatin1(f.Label), box);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addLayout(form);
  layout->addWidget(buttons);
  // The fixed size constraint keeps the dialog at the size its layout needs.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  if (dialog.exec() == QDialog::Accepted) return true;
  settings = kept;
  return false;
}

}  // namespace teska::ui
