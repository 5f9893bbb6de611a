// A robot window's "Link Options": it opens on the robot's link settings, a
// first row left at 0 becomes 1 and a last row below its first becomes the
// first, OK stores everything (rows rounded, halves to even) and Cancel
// nothing.
#include <QCheckBox>
#include <QLineEdit>
#include <QtTest>

#include "core/Workcell.h"
#include "ui/robots/RobotLinkOptionsDialog.h"

using namespace teska;

class RobotLinkOptionsTest : public QObject {
  Q_OBJECT

 private slots:
  void rowsAreKeptInOrderAndOkStoresThem();
};

void RobotLinkOptionsTest::rowsAreKeptInOrderAndOkStoresThem() {
  core::LinkSettings settings;
  settings.Topic = "SHEET|Robot";
  settings.Items = {"Grid", "In", "Now"};
  settings.Linked = {1, 0, 1, 0};
  settings.FirstRow = {2, 1};
  settings.LastRow = {3, 1};
  {
    ui::RobotLinkOptionsDialog dialog(settings, nullptr);
    QCOMPARE(dialog.Topic()->text(), QStringLiteral("SHEET|Robot"));
    QVERIFY(dialog.Linked(0)->isChecked());
    QVERIFY(!dialog.Linked(1)->isChecked());
    QCOMPARE(dialog.Item(2)->text(), QStringLiteral("Now"));
    QCOMPARE(dialog.Row(1)->text(), QStringLiteral("3"));
    dialog.Linked(1)->setChecked(true);
    dialog.reject();
  }
  QCOMPARE(settings.Linked[1], std::int16_t{0});

  ui::RobotLinkOptionsDialog dialog(settings, nullptr);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  // Leaving each box applies its rule.
  dialog.Row(0)->setFocus();
  dialog.Row(0)->setText(QStringLiteral("0"));
  dialog.Row(1)->setFocus();
  QCOMPARE(dialog.Row(0)->text(), QStringLiteral("1"));
  dialog.Row(2)->setFocus();
  dialog.Row(2)->setText(QStringLiteral("5"));
  dialog.Row(3)->setFocus();
  dialog.Row(3)->setText(QStringLiteral("2"));
  dialog.Topic()->setFocus();
  QCOMPARE(dialog.Row(3)->text(), QStringLiteral("5"));
  dialog.Row(1)->setText(QStringLiteral("2.5"));
  dialog.Item(0)->setText(QStringLiteral("Rows"));
  dialog.Linked(2)->setChecked(false);
  dialog.accept();
  QCOMPARE(settings.FirstRow[0], 1);
  QCOMPARE(settings.LastRow[0], 2);
  QCOMPARE(settings.FirstRow[1], 5);
  QCOMPARE(settings.LastRow[1], 5);
  QCOMPARE(QString::fromStdString(settings.Items[0]), QStringLiteral("Rows"));
  QCOMPARE(settings.Linked[2], std::int16_t{0});
}

QTEST_MAIN(RobotLinkOptionsTest)
#include "RobotLinkOptionsTest.moc"
