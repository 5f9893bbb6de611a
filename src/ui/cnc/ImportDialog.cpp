/*
 * Builds the importer dialogs over settings owned by the caller. ImportDialog edits an
 * ImportSettings through a pen grid and option fields, HpglLatheDialog edits HpglLatheSizes, and
 * ShowImportOutcome presents the result. Both dialogs use a Take/Show pair: Take parses the
 * widgets into the settings, and Show rewrites every widget from them, so the settings hold the
 * values on display. Lengths live in counts and are shown in the current unit, which is why a unit
 * switch takes the fields under the old unit first. Cancel leaves whatever an earlier unit switch
 * already took.
 */
#include "ui/cnc/ImportDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QVBoxLayout>

#include "import/Recognition.h"
#include "platform/QtText.h"

namespace teska::ui {

using platform::Q;

namespace {

// The pen grid's column order; ColumnCount comes last and is the number of columns.
enum Column { Name, Height, Depth, ToolSize, Feed, Speed, ColumnCount };

// The first header follows the mode: "Tool" for NC drill and Gerber, "Layer" for DXF, and "Pen"
// for HPGL or any value not listed.
QString FirstColumn(imports::ImportMode mode) {
  switch (mode) {
    case imports::ImportMode::NcDrill:
    case imports::ImportMode::Gerber: return QStringLiteral("Tool");
    case imports::ImportMode::Dxf: return QStringLiteral("Layer");
    case imports::ImportMode::Hpgl: break;
  }
  return QStringLiteral("Pen");
}

double Number(const QLineEdit* edit) { return edit->text().trimmed().toDouble(); }
double Number(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text().trimmed().toDouble() : 0;
}

}  // namespace

ImportDialog::ImportDialog(imports::ImportSettings& settings, const QString& caption, QWidget* parent)
    : QDialog(parent), m_settings(settings) {
  setObjectName(QStringLiteral("ImportDialog"));
  setWindowTitle(caption);
  // One grid row per pen entry. Show and Take index settings.Pens by grid row, so the two counts
  // must match.
  m_pens = new QTableWidget(static_cast<int>(settings.Pens.size()), ColumnCount, this);
  m_pens->setObjectName(QStringLiteral("PenGrid"));
  m_pens->setHorizontalHeaderLabels({FirstColumn(settings.Mode), QStringLiteral("Height"),
                                     QStringLiteral("Depth"), QStringLiteral("Tool"), QStringLiteral("Feed"),
                                     QStringLiteral("Speed")});
  m_pens->verticalHeader()->hide();
  m_pens->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  m_metric = new QCheckBox(QStringLiteral("Metric"), this);
  m_pause = new QCheckBox(QStringLiteral("Pause for Toolchange"), this);
  m_robot = new QCheckBox(QStringLiteral("Include Robot load/unload"), this);
  // Each line edit is named so it can be found by objectName, and its width is capped at 90
  // pixels.
  const auto field = [this](const char* name) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaximumWidth(90);
    return edit;
  };
  m_blankX = field("BlankX");
  m_blankY = field("BlankY");
  m_loadX = field("LoadPointX");
  m_loadY = field("LoadPointY");
  m_mirrorX = new QCheckBox(QStringLiteral("Mirror about X axis"), this);
  m_mirrorY = new QCheckBox(QStringLiteral("Mirror about Y axis"), this);
  // DXF drawings keep their own orientation.
  const bool dxf = settings.Mode == imports::ImportMode::Dxf;
  m_mirrorX->setEnabled(!dxf);
  m_mirrorY->setEnabled(!dxf);
  // Only Gerber gets the pad-drilling box. In every other mode m_drillPads stays null, and each
  // use checks it.
  if (settings.Mode == imports::ImportMode::Gerber) {
    m_drillPads = new QCheckBox(QStringLiteral("Drill the pads (second pass)"), this);
    m_drillPads->setObjectName(QStringLiteral("DrillPads"));
  }

  auto* blank = new QGroupBox(QStringLiteral("Dimensions of Blank"), this);
  auto* blankForm = new QFormLayout(blank);
  blankForm->addRow(QStringLiteral("Width (X)"), m_blankX);
  blankForm->addRow(QStringLiteral("Depth (Y)"), m_blankY);
  auto* load = new QGroupBox(QStringLiteral("Load Point"), this);
  auto* loadForm = new QFormLayout(load);
  loadForm->addRow(QStringLiteral("X"), m_loadX);
  loadForm->addRow(QStringLiteral("Y"), m_loadY);
  auto* options = new QVBoxLayout;
  for (QWidget* w : std::initializer_list<QWidget*>{m_metric, m_pause, m_robot, m_mirrorX, m_mirrorY})
    options->addWidget(w);
  if (m_drillPads) options->addWidget(m_drillPads);
  auto* below = new QHBoxLayout;
  below->addLayout(options);
  below->addWidget(blank);
  below->addWidget(load);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &ImportDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &ImportDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_pens, 1);
  layout->addLayout(below);
  layout->addWidget(buttons);

  // The unit switches every length shown; what was typed is kept first.
  connect(m_metric, &QCheckBox::toggled, this, [this](bool metric) {
    // Take converts with the CountsPerUnit of the current Metric flag. Metric is therefore set
    // back to the unit the fields were typed in before taking, then to the new unit before showing
    // again.
    m_settings.Metric = !metric;
    Take();
    m_settings.Metric = metric;
    Show();
  });
  Show();
  resize(560, 420);
}

void ImportDialog::Show() {
  const bool metric = m_settings.Metric;
  const double unit = m_settings.CountsPerUnit();
  // Counts become text by dividing by CountsPerUnit, with two decimals in metric and three
  // otherwise. Example: with 100 counts per unit in metric, 1234 counts shows as "12.34".
  const auto text = [metric, unit](double counts) {
    return QString::number(counts / unit, 'f', metric ? 2 : 3);
  };
  {
    // The blocker keeps setChecked from firing the toggled handler, which would run Take and Show
    // again in the middle of Show.
    const QSignalBlocker block(m_metric);
    m_metric->setChecked(metric);
  }
  m_pause->setChecked(m_settings.PauseForToolchange);
  m_robot->setChecked(m_settings.RobotLoad);
  m_mirrorX->setChecked(m_settings.MirrorX);
  m_mirrorY->setChecked(m_settings.MirrorY);
  if (m_drillPads) m_drillPads->setChecked(m_settings.DrillPads);
  m_blankX->setText(text(m_settings.BlankX));
  m_blankY->setText(text(m_settings.BlankY));
  m_loadX->setText(text(m_settings.LoadPointX));
  m_loadY->setText(text(m_settings.LoadPointY));
  // Every cell gets a new item, and QTableWidget deletes the item it replaces. Feed and speed are
  // shown as plain numbers, without the unit conversion, and the name cell is locked.
  for (int r = 0; r < m_pens->rowCount(); ++r) {
    const imports::ImportPenRow& pen = m_settings.Pens[static_cast<std::size_t>(r)];
    const auto set = [this, r](int column, const QString& value, bool editable = true) {
      auto* item = new QTableWidgetItem(value);
      if (!editable) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
      m_pens->setItem(r, column, item);
    };
    set(Name, Q(pen.Name), false);
    // Aperture rows lock and blank four of their cells, so Take reads back only ToolSize from
    // them.
    if (ApertureRow(r)) {
      // An aperture's depth, feed and speed are the Outline row's.
      for (int column : {Height, Depth, Feed, Speed}) set(column, QString(), false);
      set(ToolSize, text(pen.ToolSize));
      continue;
    }
    set(Height, text(pen.Height));
    set(Depth, text(pen.Depth));
    set(ToolSize, text(pen.ToolSize));
    set(Feed, QString::number(pen.Feed));
    set(Speed, QString::number(pen.Speed));
  }
}

// Reads the widgets back in the unit held by m_settings.Metric at the time, passing the numbers as
// typed to the setters. The metric box is not read here; the unit changes only through its toggled
// handler.
void ImportDialog::Take() {
  m_settings.PauseForToolchange = m_pause->isChecked();
  m_settings.RobotLoad = m_robot->isChecked();
  m_settings.MirrorX = m_mirrorX->isChecked();
  m_settings.MirrorY = m_mirrorY->isChecked();
  if (m_drillPads) m_settings.DrillPads = m_drillPads->isChecked();
  m_settings.SetBlankX(Number(m_blankX));
  m_settings.SetBlankY(Number(m_blankY));
  m_settings.SetLoadPointX(Number(m_loadX));
  m_settings.SetLoadPointY(Number(m_loadY));
  for (int r = 0; r < m_pens->rowCount(); ++r) {
    const auto row = static_cast<std::size_t>(r);
    // Mirrors Show: aperture rows give back only ToolSize, so their blank cells, which parse as 0,
    // never reach the height, depth, feed or speed setters.
    if (ApertureRow(r)) {
      m_settings.SetToolSize(row, Number(m_pens, r, ToolSize));
      continue;
    }
    m_settings.SetHeight(row, Number(m_pens, r, Height));
    m_settings.SetDepth(row, Number(m_pens, r, Depth));
    m_settings.SetToolSize(row, Number(m_pens, r, ToolSize));
    m_settings.SetFeed(row, Number(m_pens, r, Feed));
    m_settings.SetSpeed(row, Number(m_pens, r, Speed));
  }
}

// Take runs before closing, so an accepted dialog leaves every field in the settings. reject is
// not overridden and takes nothing.
void ImportDialog::accept() {
  Take();
  QDialog::accept();
}

// HPGL, and any value not listed, falls through to the HPGL caption.
QString ImportCaption(imports::ImportMode mode) {
  switch (mode) {
    case imports::ImportMode::NcDrill: return QStringLiteral("NC Drill Postprocessor");
    case imports::ImportMode::Gerber: return QStringLiteral("Gerber Postprocessor");
    case imports::ImportMode::Dxf: return QStringLiteral("DXF Postprocessor");
    case imports::ImportMode::Hpgl: break;
  }
  return QStringLiteral("HPGL Postprocessor");
}

HpglLatheDialog::HpglLatheDialog(imports::HpglLatheSizes& sizes, double maxRadius, double maxLength,
                                 QWidget* parent)
    : QDialog(parent), m_sizes(sizes), m_maxRadius(maxRadius), m_maxLength(maxLength) {
  setObjectName(QStringLiteral("HpglLatheDialog"));
  setWindowTitle(Q(imports::kHpglLatheCaption));
  // The four fields in the order in which m_fields, Take and Show index them: blank radius, blank
  // length, object radius, object length.
  const char* names[] = {"BlankRadius", "BlankLength", "ObjectRadius", "ObjectLength"};
  for (int n = 0; n < 4; ++n) {
    m_fields[n] = new QLineEdit(this);
    m_fields[n]->setObjectName(QString::fromLatin1(names[n]));
    m_fields[n]->setMaximumWidth(90);
    // Leaving any field takes all four and limits them, then shows them back, so an entry out of
    // range is replaced at once by its limited value.
    connect(m_fields[n], &QLineEdit::editingFinished, this, [this] {
      Take();
      Show();
    });
  }
  auto* layout = new QVBoxLayout(this);
  const auto frame = [&](std::string_view title, QLineEdit* radius, QLineEdit* length) {
    auto* box = new QGroupBox(Q(title), this);
    auto* form = new QFormLayout(box);
    form->addRow(QStringLiteral("Radius"), radius);
    form->addRow(QStringLiteral("Length"), length);
    layout->addWidget(box);
  };
  frame(imports::kHpglLatheBlankFrame, m_fields[0], m_fields[1]);
  frame(imports::kHpglLatheObjectFrame, m_fields[2], m_fields[3]);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &HpglLatheDialog::accept);
  layout->addWidget(buttons);
  // Incoming sizes are limited before they are first shown, so the fields do not open with values
  // above the maxima.
  m_sizes.Limit(m_maxRadius, m_maxLength);
  Show();
}

// FromText parses each trimmed field, then Limit applies the maxima across the four sizes.
void HpglLatheDialog::Take() {
  double* values[] = {&m_sizes.BlankRadius, &m_sizes.BlankLength, &m_sizes.ObjectRadius,
                      &m_sizes.ObjectLength};
  for (int n = 0; n < 4; ++n) {
    *values[n] = imports::HpglLatheSizes::FromText(m_fields[n]->text().trimmed().toStdString());
  }
  m_sizes.Limit(m_maxRadius, m_maxLength);
}

void HpglLatheDialog::Show() {
  const double values[] = {m_sizes.BlankRadius, m_sizes.BlankLength, m_sizes.ObjectRadius,
                           m_sizes.ObjectLength};
  for (int n = 0; n < 4; ++n) m_fields[n]->setText(Q(imports::HpglLatheSizes::Text(values[n])));
}

// Show before closing makes the fields match the limited sizes. reject also comes here, so every
// way of closing takes the fields.
void HpglLatheDialog::accept() {
  Take();
  Show();
  QDialog::accept();
}

void ShowImportOutcome(const imports::ImportOutcome& outcome, QWidget* parent) {
  const bool done = outcome.Outcome == imports::ImportOutcome::Result::Done;
  // Empty when no format was found. An untitled warning is then titled " Import", and the failure
  // title below drops to plain "Import".
  const QString format =
      outcome.FormatFound ? Q(std::string(imports::FormatName(*outcome.FormatFound))) : QString();
  // What was said while the import went on, in the boxes of their own.
  for (const auto& [text, title] : outcome.Warnings)
    QMessageBox::warning(parent, title.empty() ? format + QStringLiteral(" Import") : Q(title), Q(text));
  // Warnings have already gone out one box at a time. A result other than Done shows one more
  // warning, titled by MessageTitle, or else by the format name plus " Import", or else "Import",
  // and no report follows.
  if (!done) {
    const QString title = !outcome.MessageTitle.empty() ? Q(outcome.MessageTitle)
                          : format.isEmpty()            ? QStringLiteral("Import")
                                                        : format + QStringLiteral(" Import");
    QMessageBox::warning(parent, title, Q(outcome.Message));
    return;
  }
  // The report is a local modal dialog. exec blocks until OK, and the child widgets go when the
  // dialog goes out of scope.
  QDialog report(parent);
  report.setObjectName(QStringLiteral("ImportReport"));
  report.setWindowTitle(QStringLiteral("Import Report"));
  // The format name followed by ": N blocks", where N is the outcome's block count.
  auto* summary = new QLabel(format + QStringLiteral(": %1 blocks").arg(outcome.Blocks), &report);
  auto* text = new QPlainTextEdit(Q(imports::ReportText(outcome.Report)), &report);
  text->setReadOnly(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &report);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &report, &QDialog::accept);
  auto* layout = new QVBoxLayout(&report);
  layout->addWidget(summary);
  layout->addWidget(text, 1);
  layout->addWidget(buttons);
  report.resize(520, 320);
  report.exec();
}

}  // namespace teska::ui
