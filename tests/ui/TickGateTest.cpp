// The central tick gate and the service window's panel tick under modal windows.
#include "ui/TickGate.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QtTest>

#include "ui/ServiceWindow.h"

using namespace teska;

class TickGateTest : public QObject {
  Q_OBJECT

 private slots:
  void aTickHeldByAMessageBoxRunsOnlyAfterItCloses();
  void aTickHandlerIsNeverReentered();
  void aPanelKeepsItsTickWhileItIsTheModalDialog();
};

void TickGateTest::aTickHeldByAMessageBoxRunsOnlyAfterItCloses() {
  ui::TickGate gate;
  int ticks = 0, supervision = 0;
  const auto id = gate.Add(30, [&] { ++ticks; });
  ui::TickRules never;
  never.NeverHeld = true;
  gate.Add(
      30, [&] { ++supervision; }, never);

  QMessageBox box(QMessageBox::Information, QStringLiteral("TESKA"), QStringLiteral("Held"));
  box.setWindowModality(Qt::ApplicationModal);
  box.show();
  QCOMPARE(QApplication::activeModalWidget(), &box);
  QTest::qWait(200);
  QCOMPARE(ticks, 0);
  QVERIFY(gate.Held(id));
  QVERIFY(supervision > 0);  // safety supervision is not held

  box.close();
  // Look as soon as the first tick has run: a coarse wait here would also
  // let the timer's ordinary ticks in on a loaded machine.
  QElapsedTimer waited;
  waited.start();
  while (ticks == 0 && waited.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  QVERIFY(ticks > 0);
  // The held ticks ran once, not once per missed timeout.
  QVERIFY(ticks <= 2);
}

void TickGateTest::aTickHandlerIsNeverReentered() {
  ui::TickGate gate;
  int depth = 0, maxDepth = 0, ticks = 0, other = 0;
  ui::TickGate::Id id = 0;
  const auto otherId = gate.Add(10000, [&] { ++other; });
  id = gate.Add(10000, [&] {
    ++ticks;
    maxDepth = std::max(maxDepth, ++depth);
    gate.Fire(id);       // its own timer again inside the handler
    gate.Fire(otherId);  // another activity inside this one: held
    --depth;
  });
  QVERIFY(gate.Fire(id));
  QCOMPARE(maxDepth, 1);
  QCOMPARE(ticks, 1);
  QCOMPARE(other, 0);
  QTRY_COMPARE(other, 1);  // runs once the handler has returned
}

void TickGateTest::aPanelKeepsItsTickWhileItIsTheModalDialog() {
  ui::TickGate gate;
  ui::ServiceWindow service(gate);
  QDialog panel, other;
  int panelTicks = 0, otherTicks = 0;
  service.JoinPanelTick(&panel, [&] { ++panelTicks; });
  service.JoinPanelTick(&other, [&] { ++otherTicks; });
  other.show();
  QTRY_VERIFY_WITH_TIMEOUT(otherTicks >= 2, 3000);

  panel.setWindowModality(Qt::ApplicationModal);
  panel.show();
  const int otherBefore = otherTicks;
  const int panelBefore = panelTicks;
  QTest::qWait(1300);
  QVERIFY2(panelTicks - panelBefore >= 2, "the modal panel keeps its 500 ms tick");
  QCOMPARE(otherTicks, otherBefore);  // everything else is held

  // A message box over the panel holds the panel's tick too.
  QMessageBox box(&panel);
  box.setWindowModality(Qt::ApplicationModal);
  box.show();
  const int underBox = panelTicks;
  QTest::qWait(700);
  QCOMPARE(panelTicks, underBox);
  box.close();
  panel.close();
  QTRY_VERIFY_WITH_TIMEOUT(otherTicks > otherBefore, 2000);
}

QTEST_MAIN(TickGateTest)
#include "TickGateTest.moc"
