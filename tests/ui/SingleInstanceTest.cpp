// A second copy of the program on the same program folder is refused.
#include "platform/SingleInstance.h"

#include <QtTest>

#include "support/TempFolder.h"

class SingleInstanceTest : public QObject {
  Q_OBJECT

 private slots:
  // The lock is per folder: a second holder of the same folder is refused, another folder is not,
  // and destroying the first holder through reset lets a new one acquire it.
  void secondCopyIsRefusedUntilTheFirstEnds() {
    const teska::testing::TempFolder folderTemp, otherTemp;
    const QString folder = QString::fromStdString(folderTemp.Path().string());
    const QString other = QString::fromStdString(otherTemp.Path().string());
    auto first = std::make_unique<teska::platform::SingleInstance>(folder);
    QVERIFY(first->Acquire());
    teska::platform::SingleInstance second(folder);
    QVERIFY(!second.Acquire());
    teska::platform::SingleInstance elsewhere(other);
    QVERIFY(elsewhere.Acquire());
    first.reset();
    teska::platform::SingleInstance third(folder);
    QVERIFY(third.Acquire());
  }
};

QTEST_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
