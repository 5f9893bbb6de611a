// A second copy of the program on the same program folder is refused.
#include <QTemporaryDir>
#include <QtTest>

#include "platform/SingleInstance.h"

class SingleInstanceTest : public QObject {
  Q_OBJECT

 private slots:
  void secondCopyIsRefusedUntilTheFirstEnds() {
    QTemporaryDir folder, other;
    auto first = std::make_unique<teska::platform::SingleInstance>(folder.path());
    QVERIFY(first->Acquire());
    teska::platform::SingleInstance second(folder.path());
    QVERIFY(!second.Acquire());
    teska::platform::SingleInstance elsewhere(other.path());
    QVERIFY(elsewhere.Acquire());
    first.reset();
    teska::platform::SingleInstance third(folder.path());
    QVERIFY(third.Acquire());
  }
};

QTEST_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
