// An exception that escapes a menu item or a tick is shown in a box; the
// program and its unsaved project go on.
#include "ui/ErrorGuard.h"

#include <QMenu>
#include <QMenuBar>
#include <QtTest>
#include <stdexcept>

#include "support/ModalAnswers.h"
#include "support/StartDesktop.h"
#include "support/TempFolder.h"
#include "ui/MainWindow.h"
#include "ui/TickGate.h"

using namespace teska;

class ErrorGuardTest : public QObject {
  Q_OBJECT

 private slots:
  void aMenuItemThatThrowsShowsTheErrorAndTheProgramGoesOn();
  void aTickThatThrowsShowsTheErrorOnceAndOtherTicksGoOn();
};

namespace {

std::unique_ptr<ui::MainWindow> Start(const testing::TempFolder& dir) { return testing::StartDesktop(dir); }

}  // namespace

void ErrorGuardTest::aMenuItemThatThrowsShowsTheErrorAndTheProgramGoesOn() {
  testing::TempFolder dir;
  auto w = Start(dir);
  QVERIFY(w);
  w->Cell().ProjectModified = true;
  auto* menu = w->menuBar()->addMenu(QStringLiteral("&Faulty"));
  auto* item = menu->addAction(QStringLiteral("&Throw"));
  int clicks = 0;
  connect(item, &QAction::triggered, this, [&clicks] {
    ++clicks;
    throw std::runtime_error("File Damaged.ncm not valid");
  });

  testing::ModalAnswers answers;
  answers.Expect(QStringLiteral("File Damaged.ncm not valid"), QStringLiteral("OK"));
  // Twice: the first failure leaves the menu and the program usable.
  for (int round = 1; round <= 2; ++round) {
    menu->popup(w->mapToGlobal(QPoint(20, 20)));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    QCOMPARE(clicks, round);
    if (round == 1) {
      QVERIFY(answers.Done());
      answers.Expect(QStringLiteral("File Damaged.ncm not valid"), QStringLiteral("OK"));
    }
  }
  QVERIFY(answers.Done());
  QCOMPARE(answers.Seen().size(), 2);
  QVERIFY(w->isVisible());
  QVERIFY(w->Cell().ProjectModified);
  QVERIFY(w->ChildOf(*w->Cell().SubroutineWindows[0]));
}

void ErrorGuardTest::aTickThatThrowsShowsTheErrorOnceAndOtherTicksGoOn() {
  testing::TempFolder dir;
  auto w = Start(dir);
  QVERIFY(w);
  w->Cell().ProjectModified = true;
  int failing = 0, other = 0;
  w->Gate().Add(20, [&failing] {
    ++failing;
    throw std::out_of_range("vector::at");
  });
  w->Gate().Add(20, [&other] { ++other; });

  testing::ModalAnswers answers;
  answers.Expect(QStringLiteral("vector::at"), QStringLiteral("OK"));
  QTRY_VERIFY_WITH_TIMEOUT(answers.Done(), 5000);
  const int otherAfterBox = other;
  QTRY_VERIFY_WITH_TIMEOUT(other > otherAfterBox + 3, 5000);
  // The failed activity stays stopped: one box, not one per period.
  QCOMPARE(failing, 1);
  QCOMPARE(answers.Seen().size(), 1);
  QVERIFY(w->isVisible());
  QVERIFY(w->Cell().ProjectModified);
}

// The application object is the desktop program's own, so that its guard is
// the one under test.
int main(int argc, char** argv) {
  ui::GuardedApplication app(argc, argv);
  ErrorGuardTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "ErrorGuardTest.moc"
