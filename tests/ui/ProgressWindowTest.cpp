// The progress window: shown on top without the focus, drawn in steps of 5
// per cent as a red bar with the value centred on it, removed at the end.
#include "ui/ProgressWindow.h"

#include <QtTest>

using namespace teska;

class ProgressWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void drawsTheBarInStepsOfFive();
};

void ProgressWindowTest::drawsTheBarInStepsOfFive() {
  QWidget owner;
  owner.resize(600, 400);
  owner.show();
  ui::ProgressWindow progress(&owner);
  QVERIFY(progress.isWindow());
  QVERIFY(progress.testAttribute(Qt::WA_ShowWithoutActivating));
  QVERIFY(progress.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

  progress.Begin("Compiling QUARN MILL");
  QVERIFY(progress.isVisible());
  QCOMPARE(progress.windowTitle(), QStringLiteral("Compiling QUARN MILL"));
  QCOMPARE(progress.Shown(), -1);
  progress.Set(3);  // below the first step: nothing new to draw
  QCOMPARE(progress.Shown(), -1);
  progress.Set(0);
  QCOMPARE(progress.Shown(), 0);
  progress.Set(47);
  QCOMPARE(progress.Shown(), 45);
  progress.Set(49);
  QCOMPARE(progress.Shown(), 45);

  const QImage picture = progress.grab().toImage();
  const int edge = picture.width() * 45 / 100;
  QCOMPARE(QColor(picture.pixel(2, 2)), QColor(Qt::red));
  QCOMPARE(QColor(picture.pixel(edge - 2, picture.height() - 3)), QColor(Qt::red));
  QVERIFY(QColor(picture.pixel(edge + 3, 2)) != QColor(Qt::red));

  // Past 100 the bar stays full; the end removes the window.
  progress.Set(140);
  QCOMPARE(progress.Shown(), 100);
  progress.End();
  QVERIFY(!progress.isVisible());
  // A new job starts from an empty bar.
  progress.Begin("Importing");
  progress.Set(20);
  QCOMPARE(progress.Shown(), 20);
  progress.End();
}

QTEST_MAIN(ProgressWindowTest)
#include "ProgressWindowTest.moc"
