#include "ui/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHeaderView>
#include <QMdiArea>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>

#include "core/Errors.h"
#include "language/StatementTable.h"
#include "language/SubroutineEditor.h"
#include "ui/MdiChild.h"

namespace teska::ui {
namespace {

QColor FromBgr(std::int32_t v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }

// Twips per pixel at the screen's logical resolution.
int PixelsToTwips(int pixels, const QWidget* w) {
  const qreal dpi = w->screen() ? w->screen()->logicalDotsPerInchX() : 96.0;
  return static_cast<int>(pixels * 1440.0 / dpi);
}

core::WindowFactory MakeFactory() {
  core::WindowFactory factory;
  language::RegisterWindows(factory);
  return factory;
}

}  // namespace

MainWindow::MainWindow(StartOptions options)
    : m_options(std::move(options)), m_ini(m_options.ProgramFolder / "teska.ini"), m_prompts(this) {
  setObjectName(QStringLiteral("TESKA4"));
  setWindowTitle(QString::fromUtf8(core::kVersionCaption.data(), static_cast<qsizetype>(core::kVersionCaption.size())));
  m_mdi = new QMdiArea(this);
  m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(m_mdi);
  resize(1200, 800);

  core::WorkcellServices services;
  services.prompts = &m_prompts;
  services.ini = &m_ini;
  services.driver = &m_machines;
  services.host = this;
  m_cell = std::make_unique<core::Workcell>(services, MakeFactory());
}

MainWindow::~MainWindow() {
  // Views go first: they point into the workcell's window models.
  for (auto& [model, child] : m_children) delete child;
  m_children.clear();
}

MdiChild* MainWindow::ChildOf(const core::WindowModel& model) const {
  const auto it = m_children.find(&model);
  return it == m_children.end() ? nullptr : it->second;
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!m_activated) QTimer::singleShot(0, this, &MainWindow::FirstActivation);
}

void MainWindow::FirstActivation() {
  if (m_activated) return;
  m_activated = true;
  core::Workcell& cell = *m_cell;

  // Settings, demo files, palette, level, tables, colours, options and font.
  core::StartupEnvironment env;
  env.ProgramFolder = m_options.ProgramFolder;
  // The screen's fonts, the desktop's general font first: that is the font a
  // user of this platform expects when no face is configured.
  const QString general = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  env.ScreenFonts.push_back(general.toStdString());
  for (const QString& family : QFontDatabase::families()) {
    if (family != general) env.ScreenFonts.push_back(family.toStdString());
  }
  env.MainInnerWidthTwips = PixelsToTwips(m_mdi->viewport()->width(), this);
  core::LoadStartupSettings(cell, m_ini, env, m_prompts);

  language::Statements();  // builds the statement table once, before any project

  QFont font(QString::fromStdString(cell.Font.Face));
  font.setBold(cell.Font.Bold != 0);
  font.setItalic(cell.Font.Italic != 0);
  font.setPointSizeF(cell.Font.Size > 0 ? cell.Font.Size : 10.0);
  m_mdi->setFont(font);

  NewDefaultCell();
  m_mdi->setBackground(Qt::white);
  emit Activated();
}

void MainWindow::NewDefaultCell() {
  core::Workcell& cell = *m_cell;
  cell.NewCell();
  cell.EnsureMainSubroutine();
  cell.StartingUp = false;
  cell.ProjectModified = false;
  if (cell.OperatingLevel != 1) ShowCellDefinition();
  if (auto* main = ChildOf(*cell.SubroutineWindows[0])) m_mdi->setActiveSubWindow(main);
}

void MainWindow::ShowCellDefinition() {
  if (!m_cellDefinition) {
    m_cellDefinition = std::make_unique<core::WindowModel>(core::WindowKind::CellDefinition);
    m_cellDefinition->Caption = " Cell Definition";
  }
  m_cellDefinition->Load();
  WindowLoaded(*m_cellDefinition);
}

QString MainWindow::LayoutKeyFor(const core::WindowModel& window) const {
  const bool level1 = m_cell->OperatingLevel == 1;
  switch (window.Kind()) {
    case core::WindowKind::Robot: return level1 ? QStringLiteral("RobotForms1") : QStringLiteral("RobotForms2");
    case core::WindowKind::RobotXyz: return QStringLiteral("XYZ");
    case core::WindowKind::Cnc: return level1 ? QStringLiteral("CNCForms1") : QStringLiteral("CNCForms2");
    case core::WindowKind::Expander: return QStringLiteral("XBForms");
    case core::WindowKind::Subroutine: return QStringLiteral("TeskaForms");
    case core::WindowKind::CellDefinition: return QStringLiteral("CellDefinition");
  }
  return {};
}

QWidget* MainWindow::CreateContent(core::WindowModel& window) {
  // A grid in the program colours; each window kind brings its own view later.
  auto* grid = new QTableWidget;
  const auto& colours = m_cell->Colours;
  QStringList headers;
  switch (window.Kind()) {
    case core::WindowKind::Subroutine: headers = {QStringLiteral("Label"), QStringLiteral("Statement")}; break;
    case core::WindowKind::CellDefinition: headers = {QStringLiteral("Device"), QStringLiteral("Connection")}; break;
    default: headers = {QStringLiteral("Line"), QStringLiteral("Program")}; break;
  }
  grid->setColumnCount(headers.size());
  grid->setHorizontalHeaderLabels(headers);
  int rows = 1;
  if (auto* editor = dynamic_cast<language::SubroutineEditor*>(&window)) {
    rows = editor->LineCount();
    grid->setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
      const auto& line = editor->Line(r + 1);
      grid->setItem(r, 0, new QTableWidgetItem(QString::fromStdString(line.Label)));
      grid->setItem(r, 1, new QTableWidgetItem(QString::fromStdString(line.Text)));
    }
  } else {
    grid->setRowCount(rows);
  }
  grid->verticalHeader()->setVisible(false);
  grid->horizontalHeader()->setStretchLastSection(true);
  grid->setColumnWidth(0, 120);
  QPalette pal = grid->palette();
  pal.setColor(QPalette::Base, FromBgr(colours[21]));
  pal.setColor(QPalette::Text, FromBgr(colours[22]));
  pal.setColor(QPalette::Highlight, FromBgr(colours[25]));
  pal.setColor(QPalette::HighlightedText, FromBgr(colours[26]));
  grid->setPalette(pal);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  return grid;
}

void MainWindow::PlaceWindow(MdiChild& child) {
  if (child.isMinimized() || child.isMaximized()) return;
  const auto layout = core::ReadWindowLayout(m_ini, child.LayoutKey.toStdString());
  if (!layout) return;
  const QSize area = m_mdi->viewport()->size();
  const core::PixelRect r = core::PlaceRect(*layout, area.width(), area.height());
  child.setGeometry(r.X, r.Y, r.Width, r.Height);
}

void MainWindow::WindowLoaded(core::WindowModel& window) {
  if (ChildOf(window)) return;
  auto* child = new MdiChild(window, CreateContent(window), [this, &window] { return UserMayClose(window); });
  child->LayoutKey = LayoutKeyFor(window);
  m_mdi->addSubWindow(child);
  m_children[&window] = child;
  try {
    PlaceWindow(*child);
  } catch (const core::TeskaError& e) {
    statusBar()->showMessage(QString::fromStdString(e.what()), 5000);
  }
  child->show();
}

void MainWindow::WindowUnloaded(core::WindowModel& window) {
  const auto it = m_children.find(&window);
  if (it == m_children.end()) return;
  MdiChild* child = it->second;
  m_children.erase(it);
  child->m_closingFromCode = true;
  m_mdi->removeSubWindow(child);
  child->deleteLater();
}

void MainWindow::SetMainTitle(std::string_view title) {
  setWindowTitle(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
}

bool MainWindow::UserMayClose(core::WindowModel& window) {
  core::Workcell& cell = *m_cell;
  switch (window.Kind()) {
    case core::WindowKind::Robot:
    case core::WindowKind::Cnc:
    case core::WindowKind::Expander: {
      for (std::size_t e = 0; e < cell.Devices.size(); ++e) {
        if (cell.DeviceWindow(static_cast<int>(e)) == &window) return cell.UserClosesDeviceWindow(static_cast<int>(e));
      }
      return true;
    }
    case core::WindowKind::Subroutine:
    case core::WindowKind::CellDefinition:
      // These windows stay with the project; they are minimised instead.
      if (auto* child = ChildOf(window)) child->showMinimized();
      return false;
    case core::WindowKind::RobotXyz:
      return true;
  }
  return true;
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The save prompt comes with project files; until then nothing is kept.
  m_cell->ProjectModified = false;
  if (!m_settingsWritten && m_activated) {
    try {
      core::WriteShutdownSettings(*m_cell, m_ini);
    } catch (const core::TeskaError& e) {
      m_prompts.Message(e.what(), "TESKA", core::MsgIcon::Exclamation);
    }
    m_settingsWritten = true;
  }
  event->accept();
}

}  // namespace teska::ui
