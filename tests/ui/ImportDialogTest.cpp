// The import dialog over the import's fields: the pen grid of its mode, the
// limits of the blank, and the unit switch that shows every length again.
#include "ui/cnc/ImportDialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QtTest>

#include "cnc/CncProgram.h"
#include "cnc/CncTransferArea.h"
#include "core/DeviceKinds.h"

using namespace teska;

class ImportDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void thePlotterPensAreItsRowsAndLengthsFollowTheUnit();
};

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

QTEST_MAIN(ImportDialogTest)
#include "ImportDialogTest.moc"
