/*
 * Manages the Elevation and Plan windows that draw the selected robot arm. ArmGraphicsWindows owns
 * the two window models, creates an ArmGraphicsView for each, and keeps raw pointers to the views;
 * each view keeps a back pointer, and whichever side is destroyed first clears the other's
 * pointer. RobotActivated picks the drawing through m_graphics, loads both windows and draws them.
 * Ticks from that robot redraw it with its current status, and closing its window drops the
 * selection. Views paint shapes into an off-screen image that paintEvent copies; their menus have
 * no items and run owner commands when opened.
 */
#include "ui/robots/ArmGraphicsWindow.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPolygon>
#include <QResizeEvent>
#include <QTimer>

#include "core/IniFile.h"
#include "core/Prompts.h"
#include "core/WindowCommands.h"
#include "core/Workcell.h"
#include "platform/QtText.h"
#include "robots/RobotProgramEditor.h"
#include "ui/Dialogs.h"
#include "ui/robots/ArmColoursDialog.h"

namespace teska::ui {

using platform::Q;

namespace {

// The numbers passed to the Help hook for the Elevation and the Plan view.
constexpr int kElevationHelp = 340;
constexpr int kPlanHelp = 330;

// index selects a part's slot in the colour table, for example kBackgroundColour; slots hold BGR
// values.
QColor Colour(const robots::ArmColours& colours, int index) {
  return ColourFromBgr(static_cast<std::int32_t>(colours[static_cast<std::size_t>(index)]));
}

}  // namespace

// --- View ---------------------------------------------------------------------------------

ArmGraphicsView::ArmGraphicsView(ArmGraphicsWindows& owner, int view, QWidget* parent)
    : QWidget(parent), m_owner(&owner), m_view(view) {
  setObjectName(view == robots::kElevation ? QStringLiteral("Elevation") : QStringLiteral("PlanView"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(80, 80);
  resize(320, 320);
  // Menu order: Colour, then Clipboard and Dimensions only when ServiceMenus is set, then
  // Calibration and Help.
  m_menus << CommandMenu(QStringLiteral("&Colour"), [this] { m_owner->OpenColours(); });
  if (owner.Hooks().ServiceMenus) {
    m_menus << CommandMenu(QStringLiteral("C&lipboard"), [this] { m_owner->CopyToClipboard(m_view); });
    m_menus << CommandMenu(QStringLiteral("&Dimensions"), [this] { m_owner->OpenSetup(); });
  }
  QMenu* calibration = CommandMenu(QStringLiteral("C&alibration"), [this] { m_owner->Calibrate(); });
  m_calibration = calibration->menuAction();
  // Calibration starts greyed out; UpdateCalibration enables it once the robot is online and there
  // is both a Calibrate hook and a selected entry.
  m_calibration->setEnabled(false);
  m_menus << calibration;
  m_menus << CommandMenu(QStringLiteral("&Help"), [this] { m_owner->ShowHelp(m_view); });
}

ArmGraphicsView::~ArmGraphicsView() {
  // m_owner is null here when the owner was destroyed first.
  if (m_owner) m_owner->ViewGone(this);
}

QMenu* ArmGraphicsView::CommandMenu(const QString& title, std::function<void()> command) {
  // A menu without items: opening it runs the command once the menu bar has
  // let go of the mouse.
  auto* menu = new QMenu(title, this);
  QObject::connect(menu, &QMenu::aboutToShow, this, [this, menu, command = std::move(command)] {
    // Both timers fire after aboutToShow returns, so the empty menu closes and the command runs
    // from the event loop rather than inside the menu bar's mouse handling; the command is dropped
    // if the owner is gone by then.
    QTimer::singleShot(0, menu, &QMenu::close);
    QTimer::singleShot(0, this, [this, command] {
      if (m_owner) command();
    });
  });
  return menu;
}

void ArmGraphicsView::Render(const std::vector<robots::Shape>& shapes, const robots::ArmColours& colours) {
  // At least 1×1 so a zero-size view still gets a valid image; the image is reallocated only when
  // the size changes.
  const QSize area = size().expandedTo(QSize(1, 1));
  if (m_picture.size() != area) m_picture = QImage(area, QImage::Format_RGB32);
  // Each render clears to the background colour and draws every shape again, so nothing of the
  // previous pose remains.
  m_picture.fill(Colour(colours, robots::kBackgroundColour));
  QPainter p(&m_picture);
  p.setRenderHint(QPainter::Antialiasing);
  for (const robots::Shape& s : shapes) {
    const QColor fill = Colour(colours, s.Colour);
    QPolygon points;
    for (const robots::PixelPoint& pt : s.Points) points << QPoint(pt.X, pt.Y);
    switch (s.Kind) {
      case robots::ShapeKind::Polygon:
        p.setPen(QPen(Qt::black, 2));
        p.setBrush(fill);
        p.drawPolygon(points);
        break;
      case robots::ShapeKind::Rectangle:
        p.setPen(QPen(Qt::black, 2));
        p.setBrush(fill);
        // A rectangle is drawn only with exactly two corners; normalized accepts the corners in
        // either order.
        if (points.size() == 2) p.drawRect(QRect(points[0], points[1]).normalized());
        break;
      case robots::ShapeKind::Circle:
        // Circles are edged in their own colour, while polygons and rectangles get a 2-pixel black
        // edge.
        p.setPen(QPen(fill, 2));
        p.setBrush(fill);
        if (!points.isEmpty()) p.drawEllipse(points[0], s.RadiusX, s.RadiusY);
        break;
    }
  }
  p.end();
  // update schedules a paintEvent, which copies the finished image.
  update();
}

void ArmGraphicsView::paintEvent(QPaintEvent* /*event*/) {
  QPainter p(this);
  // Before the first render the window colour is painted; with WA_OpaquePaintEvent, Qt does not
  // clear the widget itself.
  if (m_picture.isNull()) {
    p.fillRect(rect(), palette().window());
    return;
  }
  p.drawImage(0, 0, m_picture);
}

void ArmGraphicsView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Forced, since the mapping from the world window to pixels depends on the view's size.
  if (m_owner) m_owner->Draw(true);
}

void ArmGraphicsView::mouseDoubleClickEvent(QMouseEvent* /*event*/) {
  if (m_owner) m_owner->OpenColours();
}

// --- The pair of windows --------------------------------------------------------------------

ArmGraphicsWindows::ArmGraphicsWindows(core::Workcell& cell, ArmGraphicsHooks hooks)
    : m_cell(&cell), m_hooks(std::move(hooks)) {
  // Both models are RobotGraphics windows of this cell; only Plan is given slot kPlan.
  for (auto& w : m_windows) {
    w = std::make_unique<core::WindowModel>(core::WindowKind::RobotGraphics);
    w->SetCell(&cell);
  }
  m_windows[robots::kPlan]->SetSlot(robots::kPlan);
  UpdateCaptions();
}

ArmGraphicsWindows::~ArmGraphicsWindows() {
  for (ArmGraphicsView* view : m_views) {
    // Views may outlive the owner; with the back pointer cleared, their commands, resize redraws
    // and destructor do nothing.
    if (view) view->m_owner = nullptr;
  }
}

bool ArmGraphicsWindows::IsGraphicsWindow(const core::WindowModel& window) const {
  return &window == m_windows[0].get() || &window == m_windows[1].get();
}

QWidget* ArmGraphicsWindows::CreateView(core::WindowModel& window) {
  if (!IsGraphicsWindow(window)) return nullptr;
  // IsGraphicsWindow has already ruled out other windows, so anything that is not the Plan model
  // is Elevation.
  const int view = &window == m_windows[robots::kPlan].get() ? robots::kPlan : robots::kElevation;
  auto* content = new ArmGraphicsView(*this, view);
  // A second view for the same window replaces the stored pointer.
  m_views[static_cast<std::size_t>(view)] = content;
  UpdateCalibration();
  return content;
}

void ArmGraphicsWindows::ViewGone(ArmGraphicsView* view) {
  for (ArmGraphicsView*& v : m_views) {
    if (v == view) v = nullptr;
  }
}

void ArmGraphicsWindows::Show() {
  for (auto& w : m_windows) m_cell->LoadWindow(*w);
  Draw(true);
}

void ArmGraphicsWindows::Close() {
  for (auto& w : m_windows) m_cell->UnloadWindow(*w);
  m_graphics.Invalidate();
}

int ArmGraphicsWindows::GraphicsSlot() const {
  const auto entry = m_graphics.Entry();
  // The entry is a position in the cell's Devices; an absent or out-of-range entry gives -1,
  // otherwise the device's TableIndex is returned, and that is the slot used to index
  // RobotWindows.
  if (!entry || static_cast<std::size_t>(*entry) >= m_cell->Devices.size()) return -1;
  return m_cell->Devices[static_cast<std::size_t>(*entry)].TableIndex;
}

std::string ArmGraphicsWindows::SectionName() const {
  const auto entry = m_graphics.Entry();
  // An empty name makes UpdateCaptions use plain "Elevation" and "Plan View".
  if (!entry || static_cast<std::size_t>(*entry) >= m_cell->Devices.size()) return {};
  return m_cell->Devices[static_cast<std::size_t>(*entry)].Name;
}

namespace {

std::string PlacementKey(int view, std::size_t entry) {
  // Keys look like "Elevation:2" and "Plan:2", where 2 is the device's position in Devices.
  return (view == robots::kElevation ? "Elevation:" : "Plan:") + std::to_string(entry);
}

}  // namespace

// Every robot device gets the current placements of the loaded windows, not only the selected
// robot; windows that are not loaded are not stored.
void ArmGraphicsWindows::StorePlacements() {
  for (std::size_t e = 0; e < m_cell->Devices.size(); ++e) {
    if (core::FamilyOf(m_cell->Devices[e].Kind) != core::DeviceFamily::Robot) continue;
    for (int view : {robots::kElevation, robots::kPlan}) {
      if (Window(view).Loaded()) m_cell->OtherPlacements[PlacementKey(view, e)] = Window(view).SavedPlacement;
    }
  }
}

// Uses the first robot device that has an Elevation key and stops there; the Plan key is read with
// operator[], which inserts a default placement if it is missing.
void ArmGraphicsWindows::TakePlacements() {
  for (std::size_t e = 0; e < m_cell->Devices.size(); ++e) {
    if (core::FamilyOf(m_cell->Devices[e].Kind) != core::DeviceFamily::Robot) continue;
    const auto it = m_cell->OtherPlacements.find(PlacementKey(robots::kElevation, e));
    if (it == m_cell->OtherPlacements.end()) continue;
    Window(robots::kElevation).SavedPlacement = it->second;
    Window(robots::kPlan).SavedPlacement = m_cell->OtherPlacements[PlacementKey(robots::kPlan, e)];
    return;
  }
}

void ArmGraphicsWindows::RobotActivated(int entry) {
  // Nothing happens while device graphics are off, and m_selecting turns away a nested call, for
  // example one from the Focus hook, while a selection is running.
  if (m_cell->Options[core::option::kShowDeviceGraphics] == 0 || m_selecting) return;
  m_selecting = true;
  const auto selection = m_graphics.Select(*m_cell, m_hooks.Ini, entry);
  // Only a Selected result gives a slot; any other result leaves -1, so the windows load but Draw
  // draws nothing.
  m_slot = selection == robots::ArmGraphics::Selection::Selected ? GraphicsSlot() : -1;
  if (selection == robots::ArmGraphics::Selection::NoDrawing && m_hooks.Prompts)
    m_hooks.Prompts->Message(robots::ArmGraphics::kNoDrawingMessage);
  UpdateCaptions();
  for (auto& w : m_windows) m_cell->LoadWindow(*w);
  Draw(true);
  // After the graphics windows load, focus goes back to the robot's own window if it is loaded.
  if (m_slot >= 0 && static_cast<std::size_t>(m_slot) < m_cell->RobotWindows.size() && m_hooks.Focus) {
    core::WindowModel& robot = *m_cell->RobotWindows[static_cast<std::size_t>(m_slot)];
    if (robot.Loaded()) m_hooks.Focus(robot);
  }
  m_selecting = false;
}

void ArmGraphicsWindows::RobotTicked(int slot) {
  // Ticks from other robots are ignored; a tick draws without force and leaves it to TakeStatus
  // whether to render.
  if (slot == m_slot) Draw(false);
}

void ArmGraphicsWindows::RobotWindowClosed(int slot) {
  // Only the closing of the selected robot's window drops the selection.
  if (slot != m_slot || slot < 0) return;
  m_graphics.Clear();
  m_slot = -1;
  Close();
  UpdateCaptions();
}

void ArmGraphicsWindows::Draw(bool force) {
  // Drawing needs a selected entry, a slot and at least one existing view.
  if (!m_graphics.Entry() || m_slot < 0 || (!m_views[0] && !m_views[1])) return;
  hardware::RobotStatus status{};
  if (static_cast<std::size_t>(m_slot) < m_cell->RobotWindows.size()) {
    // The status is read only from a RobotProgramEditor; otherwise the value-initialised status is
    // used.
    if (const auto* robot = dynamic_cast<const robots::RobotProgramEditor*>(
            m_cell->RobotWindows[static_cast<std::size_t>(m_slot)].get()))
      status = robot->Status;
  }
  // Online state is refreshed on every draw, so the Calibration item follows the connection.
  m_online = status[hardware::status::kConnection] == hardware::connection::kOnline;
  UpdateCalibration();
  // force is passed through; views render only when TakeStatus returns true.
  if (m_graphics.TakeStatus(*m_cell, status, force)) RenderViews();
}

void ArmGraphicsWindows::RenderViews() {
  const auto model = m_graphics.Model();
  if (!model) return;
  const robots::ArmPose pose = m_graphics.Pose(*m_cell);
  for (ArmGraphicsView* view : m_views) {
    if (!view) continue;
    const auto v = static_cast<std::size_t>(view->View());
    // Each view maps its own world window, Views[v], onto its current pixel size.
    const robots::ViewMapping mapping(m_graphics.Views[v], view->width(), view->height());
    view->Render(robots::ArmShapes(*model, view->View(), pose, mapping), m_graphics.Colours);
  }
}

void ArmGraphicsWindows::UpdateCaptions() {
  const std::string name = SectionName();
  m_windows[robots::kElevation]->Caption = name.empty() ? "Elevation" : name + " - Elevation";
  m_windows[robots::kPlan]->Caption = name.empty() ? "Plan View" : name + " - Plan View";
  for (ArmGraphicsView* view : m_views) {
    if (view && view->parentWidget())
      view->parentWidget()->setWindowTitle(Q(m_windows[static_cast<std::size_t>(view->View())]->Caption));
  }
}

void ArmGraphicsWindows::UpdateCalibration() {
  const bool enabled = m_online && m_hooks.Calibrate != nullptr && m_graphics.Entry().has_value();
  for (ArmGraphicsView* view : m_views) {
    if (view && view->CalibrationAction()) view->CalibrationAction()->setEnabled(enabled);
  }
}

void ArmGraphicsWindows::OpenColours() {
  const auto model = m_graphics.Model();
  if (!model) return;
  ArmColoursDialog dialog(
      SectionName(), *model, m_graphics.Colours, [this] { RenderViews(); }, m_hooks.DialogParent);
  // The colours are written to the ini file only on OK; a write failure is shown as a message and
  // the colours stay in memory.
  if (dialog.exec() == QDialog::Accepted && m_hooks.Ini) {
    try {
      robots::WriteArmColours(*m_hooks.Ini, SectionName(), m_graphics.Colours);
    } catch (const std::exception& e) {
      if (m_hooks.Prompts) m_hooks.Prompts->Message(e.what());
    }
  }
  // Renders once more whatever the result, after Cancel has restored the colours.
  RenderViews();
}

void ArmGraphicsWindows::OpenSetup() {
  if (!m_graphics.Model()) return;
  GraphicsSetupDialog dialog(
      m_graphics.Views,
      [this](int view, const robots::ViewSettings& settings) {
        robots::ViewSettings taken = settings;
        if (m_hooks.Ini) {
          try {
            // The settings WriteView returns are the ones kept; if it throws, the settings as
            // given are kept and the error is shown.
            taken = robots::WriteView(*m_hooks.Ini, SectionName(), view, settings);
          } catch (const std::exception& e) {
            if (m_hooks.Prompts) m_hooks.Prompts->Message(e.what());
          }
        }
        m_graphics.Views[static_cast<std::size_t>(view)] = taken;
        RenderViews();
      },
      m_hooks.DialogParent);
  dialog.exec();
}

void ArmGraphicsWindows::CopyToClipboard(int view) {
  ArmGraphicsView* v = ViewOf(view);
  // Nothing is copied before the view's first render.
  if (v && !v->Picture().isNull()) QGuiApplication::clipboard()->setImage(v->Picture());
}

void ArmGraphicsWindows::Calibrate() {
  const auto entry = m_graphics.Entry();
  // The same conditions that enable the menu item are checked again when it runs.
  if (!entry || !m_hooks.Calibrate || !m_online) return;
  // With no Prompts, calibration goes ahead without asking.
  if (m_hooks.Prompts &&
      m_hooks.Prompts->MessageBox("OK to move to reference position", "TESKA", core::MsgButtons::YesNo,
                                  core::MsgIcon::Question) != core::Answer::Yes)
    return;
  m_hooks.Calibrate(*entry);
  // The robot goes back to the position its window holds.
  if (m_slot >= 0 && static_cast<std::size_t>(m_slot) < m_cell->RobotWindows.size()) {
    core::WindowModel& robot = *m_cell->RobotWindows[static_cast<std::size_t>(m_slot)];
    // The loaded robot window is sent "NewPos" so the robot returns to the position that window
    // holds.
    if (robot.Loaded()) core::SendWindowCommand(robot, "NewPos");
  }
  // Forced so the views show the arm after the move, whatever TakeStatus would otherwise decide.
  Draw(true);
}

void ArmGraphicsWindows::ShowHelp(int view) {
  // The Elevation view asks for kElevationHelp and any other view for kPlanHelp.
  if (m_hooks.Help) m_hooks.Help(view == robots::kElevation ? kElevationHelp : kPlanHelp);
}

}  // namespace teska::ui
