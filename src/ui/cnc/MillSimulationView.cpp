/*
 * Draws a simulated mill program as a plan view and keeps the mill's grid on the row being drawn.
 * MillSimulationView copies the mill editor's program out of its transfer area, builds a
 * MillSimulation over it and advances it through a MillScrub one step per gate tick. Each step's
 * new segments are painted onto a cached QImage, which MillCanvas copies to the screen before
 * drawing the comparison path and the selected segment over it. m_shown, m_drawn and m_messages
 * are kept in step by ShowStep, AfterSteps and Redraw. Prepare must succeed before anything can
 * step, and Finish empties the transfer area when a run ends.
 */
#include "ui/cnc/MillSimulationView.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "cnc/CncProgramEditor.h"
#include "cnc/CycleTime.h"
#include "core/DeviceKinds.h"
#include "core/Numbers.h"
#include "core/Prompts.h"
#include "core/WindowCommands.h"
#include "core/WindowMenus.h"
#include "core/Workcell.h"
#include "platform/QtText.h"
#include "ui/Dialogs.h"
#include "ui/TickGate.h"
#include "ui/cnc/CncWizards.h"

namespace teska::ui {

using platform::Q;

namespace {

// The longest a fast tick keeps the event loop waiting: the other windows'
// ticks and the streaming to a machine go on between fast ticks.
constexpr qint64 kFastSliceMs = 15;
// How near a click must come to a drawn segment, in pixels.
constexpr double kHitPixels = 4;
const QColor kBackground(192, 192, 192);
const QColor kSelection(255, 255, 255);
// The tool path of a program compared with this one.
const QColor kComparison(200, 0, 200);

// Radians travelled from one angle to the other in the given direction, folded into [0, 2π).
// Clockwise from 0 to π/2 gives π/2; the other way gives fmod(-π/2) + 2π = 3π/2. Equal angles give
// 0.
double Sweep(double from, double to, bool clockwise) {
  constexpr double kTwoPi = 2 * std::numbers::pi;
  double d = std::fmod(clockwise ? to - from : from - to, kTwoPi);
  if (d < 0) d += kTwoPi;
  return d;
}

// Draws one segment with the painter's pen.
void Paint(QPainter& p, const cnc::MillSegment& s, const std::vector<cnc::MillPoint>& points, double scale) {
  // Counts become pixels by the scale alone, with no offset, so the blank's origin is the canvas's
  // top-left corner.
  const auto at = [scale](double x, double y) { return QPointF(x * scale, y * scale); };
  switch (s.Kind) {
    case cnc::MillSegmentKind::Line: p.drawLine(at(s.Start.X, s.Start.Y), at(s.End.X, s.End.Y)); break;
    case cnc::MillSegmentKind::Arc: {
      // The radius comes from the start point only.
      const double r = std::hypot(s.Start.X - s.CentreX, s.Start.Y - s.CentreY);
      // Angles on the screen (y down) grow clockwise; Qt's grow the other way.
      const double a0 = std::atan2(s.Start.Y - s.CentreY, s.Start.X - s.CentreX);
      const double a1 = std::atan2(s.End.Y - s.CentreY, s.End.X - s.CentreX);
      const double sweep = Sweep(a0, a1, s.Clockwise) * 180 / std::numbers::pi;
      const QRectF box(at(s.CentreX - r, s.CentreY - r), at(s.CentreX + r, s.CentreY + r));
      // Qt counts angles counter-clockwise in sixteenths of a degree, so the screen angle is
      // negated. A start directly below the centre (a0 = π/2) becomes -90°, or -1440 sixteenths.
      const double start = -a0 * 180 / std::numbers::pi;
      // A clockwise arc is passed as a negative span.
      p.drawArc(box, static_cast<int>(std::lround(start * 16)),
                static_cast<int>(std::lround((s.Clockwise ? -sweep : sweep) * 16)));
      break;
    }
    case cnc::MillSegmentKind::Dot: p.drawPoint(at(s.End.X, s.End.Y)); break;
    case cnc::MillSegmentKind::ZigZag: {
      QPolygonF line;
      // The end is clamped so a point count that runs past the shared point list reads no further
      // than its end.
      const std::size_t end = std::min(points.size(), s.FirstPoint + s.PointCount);
      for (std::size_t i = s.FirstPoint; i < end; ++i) line << at(points[i].X, points[i].Y);
      p.drawPolyline(line);
      break;
    }
  }
}

// The pixel box around a segment before the pen width is added. An arc takes its whole circle's
// box whatever its sweep.
QRectF Bounds(const cnc::MillSegment& s, const std::vector<cnc::MillPoint>& points, double scale) {
  double x0 = std::min(s.Start.X, s.End.X);
  double x1 = std::max(s.Start.X, s.End.X);
  double y0 = std::min(s.Start.Y, s.End.Y);
  double y1 = std::max(s.Start.Y, s.End.Y);
  // A dot uses its end point only.
  if (s.Kind == cnc::MillSegmentKind::Dot) x0 = x1 = s.End.X, y0 = y1 = s.End.Y;
  if (s.Kind == cnc::MillSegmentKind::Arc) {
    const double r = std::hypot(s.Start.X - s.CentreX, s.Start.Y - s.CentreY);
    x0 = s.CentreX - r, x1 = s.CentreX + r, y0 = s.CentreY - r, y1 = s.CentreY + r;
  }
  // A zigzag starts from its start and end box and grows over each of its points.
  if (s.Kind == cnc::MillSegmentKind::ZigZag) {
    const std::size_t end = std::min(points.size(), s.FirstPoint + s.PointCount);
    for (std::size_t i = s.FirstPoint; i < end; ++i) {
      x0 = std::min<double>(x0, points[i].X), x1 = std::max<double>(x1, points[i].X);
      y0 = std::min<double>(y0, points[i].Y), y1 = std::max<double>(y1, points[i].Y);
    }
  }
  return QRectF(QPointF(x0 * scale, y0 * scale), QPointF(x1 * scale, y1 * scale));
}

}  // namespace

namespace {
// The "Engrave" dialog through the session's prompts: asked again while the
// answer is empty, trimmed and cut to the longest text allowed.
class PromptedEngraveText : public cnc::EngraveTextSource {
 public:
  explicit PromptedEngraveText(core::Prompts* prompts) : m_prompts(prompts) {}
  // Returns nullopt when there are no prompts or the box is cancelled. An answer that trims to
  // empty asks again with the same default text. A maxLength of 0 or less cuts nothing. A cut text
  // is trimmed again, so "ab cd" with a limit of 3 becomes "ab".
  std::optional<std::string> AskText(int maxLength, std::string_view defaultText) override {
    if (!m_prompts) return std::nullopt;
    while (true) {
      auto answer = m_prompts->InputBox("Text to engrave", "Engrave", defaultText);
      if (!answer) return std::nullopt;
      QString text = Q(*answer).trimmed();
      if (maxLength > 0 && text.size() > maxLength) text = text.left(maxLength).trimmed();
      if (!text.isEmpty()) return text.toStdString();
    }
  }

 private:
  core::Prompts* m_prompts;
};

}  // namespace

std::unique_ptr<cnc::EngraveTextSource> MakeEngraveTextSource(core::Prompts* prompts) {
  return std::make_unique<PromptedEngraveText>(prompts);
}

// --- Canvas ----------------------------------------------------------------------------

MillCanvas::MillCanvas(MillSimulationView& view) : QWidget(&view), m_view(&view) {
  setObjectName(QStringLiteral("MillDrawing"));
  setMinimumSize(200, 100);
  // paintEvent fills every pixel of its rectangle, so Qt need not erase the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// The blank is twice as wide as it is deep unless the program says otherwise.
QSize MillCanvas::sizeHint() const { return {640, 320}; }

void MillCanvas::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  // The fill covers any part of the rectangle the cached image does not reach, such as after a
  // resize and before the next Redraw.
  p.fillRect(event->rect(), kBackground);
  p.drawImage(event->rect().topLeft(), m_view->m_image, event->rect());
  if (!m_view->m_compareSegments.empty()) {
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(kComparison, 1.5, Qt::DashLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    for (const cnc::MillSegment& s : m_view->m_compareSegments)
      Paint(p, s, m_view->m_comparePoints, m_view->m_scale);
  }
  const auto* simulation = m_view->Simulation();
  // The index check drops a selection that no longer fits the current run's segments.
  if (simulation && m_view->m_selected && *m_view->m_selected < simulation->Segments().size()) {
    const cnc::MillSegment& s = simulation->Segments()[*m_view->m_selected];
    p.setRenderHint(QPainter::Antialiasing);
    // The outline is the drawn width plus 2 px. A 100-count tool at a scale of 0.05 is 5 px wide,
    // so its outline is 7 px.
    const double width = std::max(1.0, s.ToolDiameter * m_view->m_scale) + 2;
    p.setPen(QPen(kSelection, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    Paint(p, s, simulation->Points(), m_view->m_scale);
  }
}

void MillCanvas::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A new size means a new scale, and Rescale repaints the whole picture at it.
  m_view->Rescale();
}

void MillCanvas::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) m_view->ClickAt(event->position().toPoint());
}

void MillCanvas::mouseDoubleClickEvent(QMouseEvent* /*event*/) {
  // Only the cached picture goes to the clipboard, without the comparison path or the selection.
  QApplication::clipboard()->setImage(m_view->Picture());
}

// --- View ------------------------------------------------------------------------------

MillSimulationView::MillSimulationView(MillGraphicsWindow& window, MillSimulationHooks hooks, QWidget* parent)
    : QWidget(parent), m_window(&window), m_hooks(std::move(hooks)) {
  setObjectName(QStringLiteral("MillGraphicalExecution"));
  m_canvas = new MillCanvas(*this);
  auto* bar = new QHBoxLayout;
  // The order fixes the indices used by the connections below and by UpdateControls: 0 Back, 1
  // Run, 2 Step, 3 To Row.
  const char* names[] = {"Back", "Run", "Step", "To Row"};
  for (int i = 0; i < 4; ++i) {
    m_buttons[i] = new QPushButton(QString::fromLatin1(names[i]), this);
    m_buttons[i]->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(m_buttons[i]);
  }
  m_buttons[0]->setToolTip(QStringLiteral("Back one block"));
  m_buttons[1]->setToolTip(QStringLiteral("Run or pause"));
  m_buttons[2]->setToolTip(QStringLiteral("Forward one block"));
  m_buttons[3]->setToolTip(QStringLiteral("Run to the row selected in the program"));
  m_fast = new QCheckBox(QStringLiteral("Fast"), this);
  bar->addWidget(m_fast);
  m_slider = new QSlider(Qt::Horizontal, this);
  // The range stays empty until the run has steps. UpdateControls widens it.
  m_slider->setRange(0, 0);
  bar->addWidget(m_slider, 1);
  m_x = new QLabel(this);
  m_y = new QLabel(this);
  m_z = new QLabel(this);
  for (QLabel* l : {m_x, m_y, m_z}) {
    l->setMinimumWidth(80);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bar->addWidget(l);
  }
  m_x->setToolTip(QStringLiteral("X"));
  m_y->setToolTip(QStringLiteral("Y"));
  m_z->setToolTip(QStringLiteral("Z"));
  m_time = new QLabel(this);
  m_time->setObjectName(QStringLiteral("CycleTime"));
  m_time->setMinimumWidth(70);
  m_time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  m_time->setToolTip(QStringLiteral("Estimated machining time of the blocks run"));
  bar->addWidget(m_time);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_canvas, 1);
  layout->addLayout(bar);

  connect(m_buttons[0], &QPushButton::clicked, this, &MillSimulationView::StepBack);
  connect(m_buttons[1], &QPushButton::clicked, this, &MillSimulationView::RunOrPause);
  connect(m_buttons[2], &QPushButton::clicked, this, &MillSimulationView::StepForward);
  connect(m_buttons[3], &QPushButton::clicked, this, &MillSimulationView::RunToSelectedRow);
  // sliderMoved fires only while dragging. Pausing first stops the next tick from moving the
  // picture away from the dragged step.
  connect(m_slider, &QSlider::sliderMoved, this, [this](int value) {
    Pause();
    ShowStep(static_cast<std::size_t>(value));
  });
  // actionTriggered is emitted before the slider takes its new value, so the queued call reads the
  // value once it is set.
  connect(m_slider, &QSlider::actionTriggered, this, [this](int) {
    // Keys and page clicks on the slider: its position is set after this.
    QMetaObject::invokeMethod(
        this, [this] { ShowStep(static_cast<std::size_t>(m_slider->value())); }, Qt::QueuedConnection);
  });

  auto* key = new QMenu(QStringLiteral("&Key"), this);
  key->addAction(QStringLiteral("Mill &Key"), this, &MillSimulationView::ShowKey);
  auto* size = new QMenu(QStringLiteral("&Size"), this);
  size->addAction(QStringLiteral("&Block Size..."), this, &MillSimulationView::ChangeSize);
  m_menus << key << size;

  if (m_hooks.Gate) {
    // The tick is registered inactive; Start switches it on and Pause, AfterSteps and Finish
    // switch it off.
    m_tickId = m_hooks.Gate->Add(1, [this] { Tick(); });
    m_hooks.Gate->SetActive(m_tickId, false);
  }
  // "Exe" always starts a fresh run from the mill's current program.
  m_window->Exe = [this] {
    Pause();
    if (Prepare()) Start();
  };
  UpdateControls();
}

MillSimulationView::~MillSimulationView() {
  // Cleared so the window model cannot call into a destroyed view.
  m_window->Exe = nullptr;
  if (m_hooks.Gate) m_hooks.Gate->Remove(m_tickId);
}

cnc::CncProgramEditor* MillSimulationView::FindMill() const {
  // Null when there is no cell or no window of that kind.
  return m_hooks.Cell ? cnc::FindCncWindow(*m_hooks.Cell, core::kind::kQuarnMill) : nullptr;
}

bool MillSimulationView::Prepare() {
  Pause();
  cnc::CncProgramEditor* mill = FindMill();
  m_mill = mill;
  // With no mill or no transfer area, the run is dropped and the window asked to close, so Start
  // and the Step button have nothing to work on.
  if (!mill || !mill->TransferArea()) {
    if (m_hooks.Prompts) m_hooks.Prompts->Message("Dermot's made another cock-up, Sorry");
    m_simulation.reset();
    if (m_hooks.Close) m_hooks.Close();
    return false;
  }
  core::SendWindowCommand(*mill, "Copy");
  // m_program is a copy, so edits made in the mill after this do not reach the run until the next
  // Prepare.
  m_program = *mill->TransferArea();
  if (m_hooks.Cell) {
    const int entry = core::DeviceEntryOfWindow(*m_hooks.Cell, *mill);
    const std::string name =
        entry >= 0 ? m_hooks.Cell->Devices[static_cast<std::size_t>(entry)].Name : std::string();
    m_window->Caption = name + " Graphical Execution";
    if (m_hooks.CaptionChanged) m_hooks.CaptionChanged();
  }
  // setup holds a raw pointer to the text source. m_text is declared before m_simulation, so the
  // simulation is destroyed first.
  m_text = MakeEngraveTextSource(m_hooks.Prompts);
  cnc::MillSimulationSetup setup;
  setup.FontFolder = m_hooks.FontFolder;
  setup.TextSource = m_text.get();
  // Without prompts this always answers false.
  setup.AskRetry = [prompts = m_hooks.Prompts](std::string_view text) {
    return prompts && prompts->MessageBox(text, "TESKA", core::MsgButtons::RetryCancel,
                                          core::MsgIcon::Exclamation) == core::Answer::Retry;
  };
  m_simulation = std::make_unique<cnc::MillSimulation>(m_program, setup);
  // Every per-run counter goes back to zero before Rescale, so Redraw paints a blank picture for
  // the new run.
  m_scrub.Clear();
  m_shown = 0;
  m_drawn = 0;
  m_messages = 0;
  m_selected.reset();
  m_targetRow.reset();
  m_ended = false;
  if (m_hooks.ShowGrid) m_hooks.ShowGrid(*mill, true);
  Rescale();
  if (m_hooks.Raise) m_hooks.Raise(*mill);
  UpdateControls();
  return true;
}

void MillSimulationView::Activated() {
  if (!m_simulation) Prepare();
}

void MillSimulationView::Start() {
  // Run after a run has ended starts over from a fresh Prepare.
  if (!m_simulation || m_ended) {
    if (!Prepare()) return;
  }
  // After scrubbing back, the picture first jumps to the latest computed step so the ticks carry
  // on from there.
  if (m_shown < m_scrub.Steps()) ShowStep(m_scrub.Steps());
  m_running = true;
  if (m_hooks.Gate) m_hooks.Gate->SetActive(m_tickId, true);
  UpdateControls();
}

void MillSimulationView::Pause() {
  const bool was = m_running;
  m_running = false;
  if (m_hooks.Gate) m_hooks.Gate->SetActive(m_tickId, false);
  // The grid is refreshed with wholeRows false only when a run was actually stopped.
  if (was && m_mill) ShowGridRow(m_scrub.BlockAt(m_shown), false);
  UpdateControls();
}

void MillSimulationView::Forget(const core::WindowModel& mill) {
  // Matched by address; any other window is ignored.
  if (&mill != m_mill) return;
  Pause();
  m_mill = nullptr;
}

void MillSimulationView::RunOrPause() {
  if (m_running) {
    Pause();
  } else {
    Start();
  }
}

void MillSimulationView::Tick() {
  // Without the Fast box this runs one step per tick. With it, steps repeat until the run stops or
  // kFastSliceMs has passed, so other work gets time between ticks.
  if (!m_running || !m_simulation) return;
  QElapsedTimer slice;
  slice.start();
  bool more = true;
  do {
    more = m_scrub.Tick(*m_simulation);
    // The target row is tested against the block of the newest step. Reaching it clears m_running,
    // so AfterSteps switches the tick off.
    if (m_targetRow && m_scrub.BlockAt(m_scrub.Steps()) == *m_targetRow) {
      m_targetRow.reset();
      m_running = false;
      break;
    }
  } while (more && m_fast->isChecked() && slice.elapsed() < kFastSliceMs);
  AfterSteps();
}

// Shows what the steps drew and said, and ends the run when it stopped.
void MillSimulationView::AfterSteps() {
  // The picture always follows the newest step, even if the slider had been moved back.
  m_shown = m_scrub.Steps();
  DrawSegments(m_drawn, m_scrub.SegmentsAt(m_shown));
  const bool stopped = m_simulation->Stopped();
  if (stopped || !m_running) {
    m_running = false;
    if (m_hooks.Gate) m_hooks.Gate->SetActive(m_tickId, false);
  }
  UpdateControls();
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
  } else {
    ShowGridRow(m_scrub.BlockAt(m_shown), m_running);
  }
}

void MillSimulationView::Finish() {
  m_running = false;
  m_ended = true;
  if (m_hooks.Gate) m_hooks.Gate->SetActive(m_tickId, false);
  m_fast->setChecked(false);
  if (m_mill) {
    // A run that failed shows the row that failed.
    const int failed = m_simulation && m_simulation->Failed() ? m_simulation->LastBlock() : 0;
    ShowGridRow(failed >= 1 ? failed : m_scrub.BlockAt(m_shown), false);
    if (cnc::CncTransferArea* area = m_mill->TransferArea()) {
      // The transfer area is left with no blocks and a single empty comment.
      area->Blocks.clear();
      area->Comments.assign(1, std::string());
    }
  }
  UpdateControls();
}

void MillSimulationView::ShowMessages() {
  const auto& messages = m_simulation->Messages();
  // m_messages is an index into the run's messages, so each message is shown once across all
  // calls.
  while (m_messages < messages.size()) {
    const std::string text = messages[m_messages++];
    if (m_hooks.Prompts) m_hooks.Prompts->Message(text);
  }
}

void MillSimulationView::StepForward() {
  Pause();
  // After scrubbing back, Step first walks the steps already computed and only then computes a new
  // one.
  if (m_shown < m_scrub.Steps()) {
    ShowStep(m_shown + 1);
    return;
  }
  // An ended or missing run computes nothing more.
  if (!m_simulation || m_ended) return;
  m_scrub.Tick(*m_simulation);
  AfterSteps();
}

void MillSimulationView::StepBack() {
  Pause();
  if (m_shown > 0) ShowStep(m_shown - 1);
}

void MillSimulationView::RunToSelectedRow() {
  if (!m_mill) return;
  Pause();
  const int row = m_mill->CurrentRow();
  // A step of that row already computed from the shown step onward is shown at once. Otherwise the
  // run goes on, and Tick pauses when the row is reached.
  if (const auto step = m_scrub.NextStepOfBlock(row, m_shown)) {
    ShowStep(*step);
    return;
  }
  // An ended run cannot reach a row it never produced, so nothing happens.
  if (m_ended) return;
  m_targetRow = row;
  Start();
}

void MillSimulationView::ShowStep(std::size_t step) {
  if (!m_simulation) return;
  step = std::min(step, m_scrub.Steps());
  const std::size_t segments = m_scrub.SegmentsAt(step);
  m_shown = step;
  // Painted segments cannot be removed from the image, so going back means repainting from zero.
  // With 120 segments drawn and a step that has 80, m_drawn becomes 80 and Redraw paints segments
  // 0 to 80. Going forward paints only the new range.
  if (segments < m_drawn) {
    m_drawn = segments;
    Redraw();
  } else {
    DrawSegments(m_drawn, segments);
  }
  // A selected segment no longer in the picture is dropped.
  if (m_selected && *m_selected >= m_drawn) m_selected.reset();
  ShowGridRow(m_scrub.BlockAt(step), m_running);
  UpdateControls();
}

void MillSimulationView::ShowGridRow(int row, bool wholeRows) {
  if (!m_mill || !m_mill->Loaded()) return;
  // Rows are 1-based. A row out of range leaves the current row as it is, but the grid is still
  // refreshed.
  if (row >= 1 && row <= m_mill->RowCount()) m_mill->SetCurrentRow(row);
  if (m_hooks.ShowGrid) m_hooks.ShowGrid(*m_mill, wholeRows);
}

void MillSimulationView::ClickAt(QPoint pixel) {
  // Pixels become counts by dividing by the scale, and so does the 4-pixel reach. At a scale of
  // 0.5 the reach is 8 counts. The count of segments in the picture is passed along.
  if (!m_simulation || m_scale <= 0) return;
  const auto hit = cnc::NearestSegment(m_simulation->Segments(), m_simulation->Points(), m_drawn,
                                       pixel.x() / m_scale, pixel.y() / m_scale, kHitPixels / m_scale);
  m_selected = hit;
  if (hit) ShowGridRow(m_simulation->Segments()[*hit].Block, m_running);
  m_canvas->update();
}

void MillSimulationView::Rescale() {
  const QSize area = m_canvas->size();
  // A blank size below 1 is taken as 1, so the division never divides by zero.
  const double blankX = std::max<int>(1, m_program.Settings.BlankX);
  const double blankY = std::max<int>(1, m_program.Settings.BlankY);
  // The smaller ratio fits the whole blank. A 640x320 canvas and a 12800x6400 blank both give
  // 0.05.
  m_scale = std::min(area.width() / blankX, area.height() / blankY);
  Redraw();
}

void MillSimulationView::Redraw() {
  const QSize area = m_canvas->size().expandedTo(QSize(1, 1));
  // The image follows the canvas size, at least 1x1, and is reallocated only when the size
  // changes.
  if (m_image.size() != area) m_image = QImage(area, QImage::Format_RGB32);
  m_image.fill(kBackground);
  // The memo records what is on the image, so it is cleared whenever the image is. Its keys also
  // depend on the scale.
  m_memo.Clear();
  const std::size_t drawn = m_drawn;
  // m_drawn is zeroed and then raised again by DrawSegments as it repaints.
  m_drawn = 0;
  DrawSegments(0, drawn);
  m_canvas->update();
}

void MillSimulationView::SetComparison(std::vector<cnc::MillSegment> segments,
                                       std::vector<cnc::MillPoint> points) {
  m_compareSegments = std::move(segments);
  m_comparePoints = std::move(points);
  m_canvas->update();
}

void MillSimulationView::DrawSegments(std::size_t from, std::size_t to) {
  if (!m_simulation || to <= from) return;
  const QRect dirty = PaintMillSegments(m_image, *m_simulation, from, to, m_scale, &m_memo);
  // m_drawn only grows here and never goes beyond the run's segment count. Only the painted
  // rectangle is updated on screen.
  m_drawn = std::max(m_drawn, std::min(to, m_simulation->Segments().size()));
  m_canvas->update(dirty);
}

bool MillPaintMemo::Painted(const cnc::MillSegment& s, double scale, std::int32_t colour, double width) {
  // Zigzags are never remembered, so they are always painted.
  if (s.Kind == cnc::MillSegmentKind::ZigZag) return false;
  const auto q = [scale](double counts) {
    // Positions are rounded to quarter pixels. At a scale of 0.05, 1001 counts give 200.2, which
    // rounds to 200, so segments that differ by less than that rounding share a key.
    return static_cast<std::int32_t>(std::lround(counts * scale * 4));
  };
  Key key;
  // Value 0 is the kind, with 16 added for a clockwise arc. Colour and width are part of the key,
  // so a segment repainted with another pen is not skipped. A segment with its start and end
  // swapped gets another key.
  key.Values = {static_cast<std::int32_t>(s.Kind) | (s.Clockwise ? 16 : 0),
                q(s.Start.X),
                q(s.Start.Y),
                q(s.End.X),
                q(s.End.Y),
                0,
                colour,
                static_cast<std::int32_t>(std::lround(width * 4))};
  // The centre goes into value 5 only for arcs; lines and dots leave it at 0.
  if (s.Kind == cnc::MillSegmentKind::Arc) key.Values[5] = q(s.CentreX) * 65599 + q(s.CentreY);
  return !m_seen.insert(key).second;
}

std::size_t MillPaintMemo::Hash::operator()(const Key& key) const noexcept {
  // An FNV-1a hash over the eight values of the key.
  std::uint64_t h = 1469598103934665603ULL;
  for (const std::int32_t v : key.Values) h = (h ^ static_cast<std::uint32_t>(v)) * 1099511628211ULL;
  return static_cast<std::size_t>(h);
}

QRect PaintMillSegments(QImage& image, const cnc::MillSimulation& simulation, std::size_t from,
                        std::size_t to, double scale, MillPaintMemo* memo) {
  const auto& segments = simulation.Segments();
  const auto& points = simulation.Points();
  const auto& pens = simulation.Pens();
  // The range is clamped to the run's segments; an empty range paints nothing and returns an empty
  // rectangle.
  to = std::min(to, segments.size());
  if (to <= from) return {};
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QRectF dirty;
  std::int32_t penColour = -1;
  double penWidth = -1;
  for (std::size_t i = from; i < to; ++i) {
    const cnc::MillSegment& s = segments[i];
    const auto pen = static_cast<std::size_t>(s.Pen);
    // Pens are numbered from 1. A pen number outside the table gets colour 0.
    const std::int32_t bgr = pen >= 1 && pen <= pens.size() ? pens[pen - 1].Colour : 0;
    const double width = std::max(1.0, s.ToolDiameter * scale);
    if (memo && memo->Painted(s, scale, bgr, width)) continue;
    // A new pen is made only when the colour or width differs from the last segment's.
    if (bgr != penColour || width != penWidth) {
      p.setPen(QPen(ColourFromBgr(bgr), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      penColour = bgr;
      penWidth = width;
    }
    Paint(p, s, points, scale);
    // Each painted box is widened by the pen width. The final 2 px on each side cover antialiased
    // edges.
    dirty |= Bounds(s, points, scale).adjusted(-width, -width, width, width);
  }
  return dirty.toAlignedRect().adjusted(-2, -2, 2, 2);
}

QString MillSimulationView::PositionText() const {
  return m_x->text() + QLatin1Char(' ') + m_y->text() + QLatin1Char(' ') + m_z->text();
}

QImage MillSimulationView::Picture() const { return m_image; }

void MillSimulationView::UpdateControls() {
  m_buttons[1]->setText(m_running ? QStringLiteral("Pause") : QStringLiteral("Run"));
  m_buttons[0]->setEnabled(m_shown > 0);
  // Step is enabled while the run can go on, or while there are computed steps past the shown one.
  m_buttons[2]->setEnabled(m_simulation && (!m_ended || m_shown < m_scrub.Steps()));
  // The step count is clamped because the slider takes an int.
  const int steps = static_cast<int>(std::min<std::size_t>(m_scrub.Steps(), INT32_MAX));
  // Blocked so that setting the range and value emits no signal back into the view.
  const QSignalBlocker block(m_slider);
  m_slider->setRange(0, steps);
  m_slider->setValue(static_cast<int>(m_shown));
  const cnc::MillPoint at = m_scrub.PositionAt(m_shown);
  const auto mm = [](int counts) { return Q(cnc::MillimetreText(counts) + "mm"); };
  m_x->setText(mm(at.X));
  m_y->setText(mm(at.Y));
  m_z->setText(mm(at.Z));
  m_time->setText(m_simulation ? Q(cnc::CycleTimeText(m_simulation->CycleSeconds())) : QString());
}

// --- Key and Size ----------------------------------------------------------------------

void MillSimulationView::ShowKey() {
  if (!m_simulation) return;
  Pause();
  // The dialog edits a copy of the pens, and the run takes the colours only if one changed.
  std::vector<cnc::CncPen> pens = m_simulation->Pens();
  if (!ShowMillKey(pens, m_program.Settings.Metric != 0, this)) return;
  // The new colours go into the drawing and, through the transfer area, into
  // the mill window's program.
  m_simulation->SetPenColours(pens);
  Redraw();
  cnc::CncProgramEditor* mill = m_mill ? m_mill : FindMill();
  if (!mill || !mill->TransferArea()) return;
  // The pens are written into the mill's program between "CopyD" and "GetD". Stored pens keep
  // everything but their colour. Pens past the stored list are appended with Used set to 0.
  core::SendWindowCommand(*mill, "CopyD");
  std::vector<cnc::CncPen>& stored = mill->TransferArea()->Pens;
  for (std::size_t i = 0; i < pens.size(); ++i) {
    if (i < stored.size()) {
      stored[i].Colour = pens[i].Colour;
    } else {
      stored.push_back(pens[i]);
      stored.back().Used = 0;
    }
  }
  core::SendWindowCommand(*mill, "GetD");
}

void MillSimulationView::ChangeSize() {
  cnc::CncProgramEditor* mill = m_mill ? m_mill : FindMill();
  if (!mill || !mill->TransferArea()) return;
  Pause();
  core::SendWindowCommand(*mill, "CopyD");
  cnc::CncTransferArea& area = *mill->TransferArea();
  const cnc::CncCurrentSettings before = area.Settings;
  ShowBlockSizeDialog(area.Settings, this);
  // If the blank size is the same, nothing is sent back and the run goes on. A new size is sent
  // back, and then the run is prepared again at the new scale.
  if (area.Settings.BlankX == before.BlankX && area.Settings.BlankY == before.BlankY) return;
  core::SendWindowCommand(*mill, "GetD");
  Prepare();
}

namespace {

// The twenty colours of the depth-of-cut picker: the sixteen standard colours
// and four light tints.
constexpr std::array<std::uint32_t, 20> kDepthColours = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0, 0xC0DCC0, 0xA6CAF0,
    0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

void PaintSwatch(QAbstractButton& swatch, const QColor& colour) {
  // The swatch shows its colour through a style sheet with a black border.
  swatch.setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid black;").arg(colour.name()));
}

}  // namespace

std::optional<QColor> ChooseDepthColour(const QColor& current, QWidget* parent) {
  QDialog picker(parent);
  picker.setObjectName(QStringLiteral("DepthOfCutColours"));
  picker.setWindowTitle(QStringLiteral("Depth of Cut Colours"));
  auto* grid = new QGridLayout(&picker);
  grid->setSpacing(2);
  std::optional<QColor> chosen;
  for (std::size_t i = 0; i < kDepthColours.size(); ++i) {
    const QColor colour(QRgb(kDepthColours[i]));
    auto* field = new QToolButton(&picker);
    field->setObjectName(QStringLiteral("colour%1").arg(i + 1));
    field->setFixedSize(24, 24);
    field->setToolTip(colour.name());
    PaintSwatch(*field, colour);
    // The field matching the current colour gets the focus.
    if (colour == current) field->setFocus();
    // A click records its colour and closes the dialog. Closing it any other way leaves chosen
    // empty.
    QObject::connect(field, &QToolButton::clicked, &picker, [&picker, &chosen, colour] {
      chosen = colour;
      picker.accept();
    });
    // Five fields to a row: index 12 goes to row 2, column 2.
    grid->addWidget(field, static_cast<int>(i / 5), static_cast<int>(i % 5));
  }
  grid->setSizeConstraint(QLayout::SetFixedSize);
  if (picker.exec() != QDialog::Accepted) return std::nullopt;
  return chosen;
}

bool ShowMillKey(std::vector<cnc::CncPen>& pens, bool metric, QWidget* parent) {
  QDialog key(parent);
  key.setObjectName(QStringLiteral("MillKey"));
  key.setWindowTitle(QStringLiteral("Mill Key"));
  auto* grid = new QGridLayout;
  int row = 0;
  // Metric pens are shown in millimetres; otherwise the counts are divided down and shown in
  // inches.
  const auto text = [metric](int counts) {
    if (metric) return cnc::MillimetreText(counts) + " mm";
    return core::FormatNumber(counts / 3386.6666666666665, "0.000") + " in";
  };
  std::vector<std::int32_t> colours;
  colours.reserve(pens.size());
  for (const cnc::CncPen& pen : pens) colours.push_back(pen.Colour);
  for (std::size_t i = 0; i < pens.size(); ++i) {
    const cnc::CncPen& pen = pens[i];
    // Pens with Used at 0 get no row, but their place in the colour list is kept, so the indices
    // still match the pens.
    if (pen.Used == 0) continue;
    auto* swatch = new QToolButton(&key);
    swatch->setObjectName(QStringLiteral("swatch%1").arg(i + 1));
    swatch->setFixedSize(24, 24);
    PaintSwatch(*swatch, ColourFromBgr(pen.Colour));
    // The swatch's own index picks the colour it edits, and a cancelled picker changes nothing.
    QObject::connect(swatch, &QToolButton::clicked, &key, [&key, &colours, swatch, i] {
      if (auto colour = ChooseDepthColour(ColourFromBgr(colours[i]), &key)) {
        colours[i] = BgrFromColour(*colour);
        PaintSwatch(*swatch, *colour);
      }
    });
    auto* label = new QLabel(Q(text(pen.Depth) + "\n" + "\u00d8" + text(pen.ToolSize)), &key);
    grid->addWidget(swatch, row, 0);
    grid->addWidget(label, row, 1);
    ++row;
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &key);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &key, &QDialog::accept);
  auto* layout = new QVBoxLayout(&key);
  layout->addLayout(grid);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  key.exec();
  bool changed = false;
  // The dialog's result is not checked, so colours picked before it closes count however it is
  // closed.
  for (std::size_t i = 0; i < pens.size(); ++i) {
    if (pens[i].Colour == colours[i]) continue;
    pens[i].Colour = colours[i];
    changed = true;
  }
  return changed;
}

}  // namespace teska::ui
