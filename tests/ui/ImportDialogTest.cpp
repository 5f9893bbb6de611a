// The import dialog over the import's fields: the pen grid of its mode, the
// limits of the blank, and the unit switch that shows every length again; the
// lathe's HPGL dialog and its limits; File > Import... on the desktop, from the
// file dialog to the Save As of the imported program.
#include "ui/cnc/ImportDialog.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTableWidget>
#include <QtTest>
#include <fstream>
#include <functional>
#include <memory>

#include "cnc/CncProgram.h"
#include "cnc/CncProgramEditor.h"
#include "cnc/CncTransferArea.h"
#include "core/DeviceKinds.h"
#include "core/Workcell.h"
#include "import/GerberReader.h"
#include "support/StartDesktop.h"
#include "support/TempFolder.h"
#include "ui/MainWindow.h"
#include "ui/MdiChild.h"
#include "ui/WindowMenuBar.h"

using namespace teska;

class ImportDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void thePlotterPensAreItsRowsAndLengthsFollowTheUnit();
  void theLathesDialogLimitsAFieldWhenItIsLeft();
  void gerberApertureRowsShowOnlyTheirSizeAndTheDrillingIsAnOption();
  void fileImportTakesAPlotIntoTheMillAndOffersItForSaving();
};

namespace {

// Handles the modal windows of a test one after the other: each step takes
// the active modal window and says whether it was its window.
class ModalSteps : public QObject {
 public:
  using Step = std::function<bool(QWidget*)>;
  explicit ModalSteps(std::vector<Step> steps) : m_steps(std::move(steps)) {
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || m_next >= m_steps.size() || modal == m_last) return;
      if (m_steps[m_next](modal)) {
        m_last = modal;
        ++m_next;
      }
    });
    m_timer.start();
  }
  std::size_t Done() const { return m_next; }

 private:
  QTimer m_timer;
  std::vector<Step> m_steps;
  std::size_t m_next = 0;
  // Null again once it is gone: the next dialog may take its place.
  QPointer<QWidget> m_last;
};

// A file dialog titled title: choose path (if given) and accept.
// The filter it shows is kept in shown; kind (if given) chooses the filter
// of that name first.
ModalSteps::Step ChooseFile(QString title, QString path, QString* shown = nullptr, QString kind = {}) {
  return [=](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (dialog == nullptr || !dialog->windowTitle().startsWith(title)) return false;
    if (shown) *shown = dialog->selectedNameFilter();
    for (const QString& filter : dialog->nameFilters())
      if (!kind.isEmpty() && filter.startsWith(kind)) dialog->selectNameFilter(filter);
    // The dialog lists its folder in the background and may clear the name
    // typed meanwhile: accepted once the name stands.
    const QPointer<QFileDialog> alive(dialog);
    auto accept = std::make_shared<std::function<void()>>();
    *accept = [alive, path, accept] {
      if (!alive) return;
      const QString chosen = alive->selectedFiles().value(0);
      if (!path.isEmpty() && chosen != path) {
        // Typed as a user types it.
        alive->setDirectory(QFileInfo(path).path());
        if (auto* name = alive->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
          name->setText(QFileInfo(path).fileName());
        QTimer::singleShot(50, alive, *accept);
        return;
      }
      if (chosen.isEmpty()) return;
      static_cast<QDialog*>(alive.data())->done(QDialog::Accepted);
    };
    QTimer::singleShot(50, dialog, *accept);
    return true;
  };
}

}  // namespace

void ImportDialogTest::thePlotterPensAreItsRowsAndLengthsFollowTheUnit() {
  cnc::CncTransferArea area;
  area.Pens = cnc::DefaultPens(core::kind::kQuarnMill);
  area.Settings.Fill(cnc::DefaultSettings(core::kind::kQuarnMill), core::kind::kQuarnMill);
  imports::ImportSettings settings = imports::ImportSettings::Open(imports::ImportMode::Hpgl, area);
  ui::ImportDialog dialog(settings, QStringLiteral("HPGL Postprocessor"), nullptr);
  QTableWidget* pens = dialog.Pens();
  QCOMPARE(pens->rowCount(), 8);
  QCOMPARE(pens->item(0, 0)->text(), QStringLiteral("1 Black"));
  QCOMPARE(pens->item(7, 0)->text(), QStringLiteral("8 Orange"));
  QCOMPARE(pens->horizontalHeaderItem(0)->text(), QStringLiteral("Pen"));
  QCOMPARE(pens->item(0, 2)->text(), QStringLiteral("3.00"));
  if (const QByteArray shots = qgetenv("TESKA_SCREENSHOT_DIR"); !shots.isEmpty()) {
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/import-dialog.png"));
  }

  // 300 mm is more than the table takes: 203.2 mm, shown again in inches
  // and back in millimetres.
  dialog.BlankX()->setText(QStringLiteral("300"));
  dialog.Metric()->setChecked(false);
  QCOMPARE(pens->item(0, 2)->text(), QStringLiteral("0.118"));
  QCOMPARE(dialog.BlankX()->text(), QStringLiteral("8.000"));
  dialog.Metric()->setChecked(true);
  QCOMPARE(dialog.BlankX()->text(), QStringLiteral("203.20"));

  // OK takes the grid: a 2 mm depth for pen 2.
  pens->item(1, 2)->setText(QStringLiteral("2"));
  dialog.accept();
  QCOMPARE(settings.Pens[1].Depth, std::int16_t{267});
  QVERIFY(settings.Metric);
  QCOMPARE(settings.BlankX, std::int16_t{27093});
}

void ImportDialogTest::gerberApertureRowsShowOnlyTheirSizeAndTheDrillingIsAnOption() {
  cnc::CncTransferArea area;
  area.Settings.Fill(cnc::DefaultSettings(core::kind::kQuarnMill), core::kind::kQuarnMill);
  const auto apertures = imports::GerberApertureList("%MOIN*%\n%ADD10C,0.0600*%\nD11*\n");
  imports::GerberOpeningPens(area.Pens, apertures);
  imports::ImportSettings settings =
      imports::ImportSettings::Open(imports::ImportMode::Gerber, area, imports::GerberRowNames(apertures));
  ui::ImportDialog dialog(settings, QStringLiteral("Gerber Postprocessor"), nullptr);
  QTableWidget* pens = dialog.Pens();
  QCOMPARE(pens->rowCount(), 4);
  QCOMPARE(pens->horizontalHeaderItem(0)->text(), QStringLiteral("Tool"));
  QCOMPARE(pens->item(0, 0)->text(), QStringLiteral("Outline"));
  QCOMPARE(pens->item(0, 2)->text(), QStringLiteral("3.00"));
  QCOMPARE(pens->item(2, 0)->text(), QStringLiteral("D10"));
  QCOMPARE(pens->item(2, 3)->text(), QStringLiteral("1.52"));  // 0.06 inch
  QCOMPARE(pens->item(3, 3)->text(), QStringLiteral("0.89"));  // 119 counts where the file gives none
  for (int column : {1, 2, 4, 5}) {
    QVERIFY(pens->item(2, column)->text().isEmpty());
    QVERIFY(!(pens->item(2, column)->flags() & Qt::ItemIsEditable));
  }
  QVERIFY(pens->item(2, 3)->flags() & Qt::ItemIsEditable);
  QCheckBox* drill = dialog.DrillPads();
  QVERIFY(drill != nullptr);
  QCOMPARE(drill->text(), QStringLiteral("Drill the pads (second pass)"));
  QVERIFY(drill->isChecked());
  drill->setChecked(false);
  pens->item(2, 3)->setText(QStringLiteral("2"));
  dialog.accept();
  QVERIFY(!settings.DrillPads);
  QCOMPARE(settings.Pens[2].ToolSize, std::int16_t{267});
  QCOMPARE(settings.Pens[0].Depth, std::int16_t{400});
  // The other modes have no such option.
  imports::ImportSettings hpgl = imports::ImportSettings::Open(imports::ImportMode::Hpgl, area);
  ui::ImportDialog plotter(hpgl, QStringLiteral("HPGL Postprocessor"), nullptr);
  QVERIFY(plotter.DrillPads() == nullptr);
}

void ImportDialogTest::theLathesDialogLimitsAFieldWhenItIsLeft() {
  cnc::CncSettings settings = cnc::DefaultSettings(core::kind::kQuarnLathe);
  imports::HpglLatheSizes sizes = imports::HpglLatheSizes::Open(settings);
  ui::HpglLatheDialog dialog(sizes, /*maxRadius=*/2667, /*maxLength=*/10667, nullptr);
  QCOMPARE(dialog.windowTitle(), QStringLiteral("HPGL - Postprocessor"));
  QCOMPARE(dialog.BlankRadius()->text(),
           QString::fromStdString(imports::HpglLatheSizes::Text(sizes.BlankRadius)));
  // An object wider than the blank is held to it as the field is left; a
  // blank longer than the lathe takes is held to its travel.
  dialog.ObjectRadius()->setText(QStringLiteral("90"));
  emit dialog.ObjectRadius()->editingFinished();
  QCOMPARE(dialog.ObjectRadius()->text(), dialog.BlankRadius()->text());
  dialog.BlankLength()->setText(QStringLiteral("500"));
  dialog.ObjectLength()->setText(QStringLiteral("2"));
  dialog.accept();
  QCOMPARE(dialog.BlankLength()->text(), QStringLiteral("80.0"));
  QCOMPARE(dialog.ObjectLength()->text(), QStringLiteral("5.0"));
  QCOMPARE(sizes.BlankLength, 10667.0);
}

void ImportDialogTest::fileImportTakesAPlotIntoTheMillAndOffersItForSaving() {
  testing::TempFolder dir;
  auto w = testing::StartDesktop(dir);
  QVERIFY(w);
  core::Workcell& cell = w->Cell();
  int entry = -1;
  cell.PendingAddress = 0;
  QVERIFY(cell.InstallDevice(core::kind::kQuarnMill, entry));
  const core::DeviceEntry& device = cell.Devices[static_cast<std::size_t>(entry)];
  auto& mill =
      dynamic_cast<cnc::CncProgramEditor&>(*cell.CncWindows.at(static_cast<std::size_t>(device.TableIndex)));
  QTRY_VERIFY(w->ChildOf(mill) != nullptr);
  QAction* import = nullptr;
  // Windows the machine brings along may take the focus first.
  const auto findImport = [&] {
    w->FocusWindow(mill);
    QMenu* file = w->MenuBar().FindMenu(QStringLiteral("&File"));
    for (QAction* a : file ? file->actions() : QList<QAction*>())
      if (a->isVisible() && a->text() == QStringLiteral("&Import...")) import = a;
    return import != nullptr;
  };
  QTRY_VERIFY(findImport());

  const QString plot = QString::fromStdString(dir.File("plate.plt").string());
  std::ofstream(dir.File("plate.plt"), std::ios::binary)
      << "IN;PS4;SP1;PU400,400;PD2400,400,2400,2400,400,2400,400,400;PU1400,1400;CI400;PU;\n";
  // Save As offers the plot's name with the machine's extension.
  const QString saved = QString::fromStdString(dir.File("plate.NCM").string());
  QString firstFilter, report, caption;
  ModalSteps steps({
      ChooseFile(QStringLiteral("File Import For ") + QString::fromStdString(device.Name), plot,
                 &firstFilter),
      [&](QWidget* modal) {
        auto* dialog = qobject_cast<ui::ImportDialog*>(modal);
        if (dialog == nullptr) return false;
        caption = dialog->windowTitle();
        dialog->Pens()->item(0, 2)->setText(QStringLiteral("1.5"));
        QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
        return true;
      },
      [&](QWidget* modal) {
        if (modal->objectName() != QStringLiteral("ImportReport")) return false;
        report = modal->findChild<QPlainTextEdit*>()->toPlainText();
        QMetaObject::invokeMethod(qobject_cast<QDialog*>(modal), &QDialog::accept, Qt::QueuedConnection);
        return true;
      },
      ChooseFile(QStringLiteral("Save"), QString()),
  });
  import->trigger();
  QTRY_COMPARE(steps.Done(), std::size_t{4});
  QTRY_VERIFY(QFile::exists(saved));
  // No file imported before: a mill's dialog starts on NC Drill.
  QVERIFY(firstFilter.startsWith(QStringLiteral("NC Drill")));
  QCOMPARE(caption, QStringLiteral("HPGL Postprocessor"));
  QVERIFY2(report.contains(QStringLiteral("PS")), qPrintable(report));
  // The square's feed moves at pen 1's new depth, the circle's arcs after.
  QVERIFY(mill.RowCount() > 8);
  bool deep = false;
  for (int row = 1; row <= mill.RowCount(); ++row) deep = deep || mill.Block(row).Z == 200;
  QVERIFY(deep);
  QVERIFY(!mill.Modified());
  QCOMPARE(QString::fromStdString(cell.CncMachines[static_cast<std::size_t>(device.TableIndex)].FileName),
           saved);
  cell.ProjectModified = false;
}

QTEST_MAIN(ImportDialogTest)
#include "ImportDialogTest.moc"
