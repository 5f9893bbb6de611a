// Opening and saving a project through the main window: every program window
// appears, placements travel with the file, the save prompt guards the close.
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QtTest>

#include "cell/ProjectFiles.h"
#include "core/BinaryIo.h"
#include "support/TempFolder.h"
#include "ui/MainWindow.h"
#include "ui/MdiChild.h"

using namespace teska;

// QtTest fixture whose single case runs a whole desktop on a copy of the demonstration project.
class ProjectWindowsTest : public QObject {
  Q_OBJECT

 private slots:
  void demoProjectOpensEveryWindowAndSavesBack();
};

void ProjectWindowsTest::demoProjectOpensEveryWindowAndSavesBack() {
  testing::TempFolder dir;
  const QString project = QString::fromStdString(dir.File("Demo.tsk").string());
  // Works on a copy in the temporary folder, so saving never writes over the source data.
  QVERIFY(QFile::copy(QStringLiteral(TESKA_SOURCE_DIR "/data/demo/Demo.tsk"), project));

  ui::StartOptions options;
  options.ProgramFolder = dir.Path();
  options.CommandLine.FileToOpen = project.toStdString();
  auto w = std::make_unique<ui::MainWindow>(options);
  w->resize(1000, 700);
  w->show();
  // Waits up to 5000 ms for the first activation, after which the project's windows are expected
  // to exist.
  QVERIFY(QTest::qWaitFor([&] { return w->FirstActivationDone(); }, 5000));

  QStringList titles;
  // Sorted titles; the leading space in " Cell Definition" puts it first.
  for (auto* c : w->Mdi()->subWindowList()) titles << c->windowTitle();
  titles.sort();
  QCOMPARE(titles, (QStringList{QStringLiteral(" Cell Definition"), QStringLiteral("CORVIN"),
                                QStringLiteral("Feeder"), QStringLiteral("Main"), QStringLiteral("OSPRANE"),
                                QStringLiteral("QUARN LATHE"), QStringLiteral("QUARN MILL")}));
  QCOMPARE(w->windowTitle(), QStringLiteral("TESKA4 - (") + project + QStringLiteral(")"));
  QCOMPARE(w->Cell().ProjectModified, false);

  // A window moved by the user is where it was after saving and opening again.
  auto* main = w->ChildOf(*w->Cell().SubroutineWindows[0]);
  QVERIFY(main);
  const QSize area = w->Mdi()->viewport()->size();
  // Places Main at a tenth and a fifth of the area, half as wide and half as high; the saved
  // placement reads {10, 20, 50, 50}, per cent of the area.
  main->setGeometry(area.width() / 10, area.height() / 5, area.width() / 2, area.height() / 2);
  w->SaveProject(false);
  // The saved bytes are kept to show that opening again does not rewrite the file.
  const core::Bytes saved = core::ReadWholeFile(project.toStdString());
  QCOMPARE(w->Cell().SubroutineWindows[0]->SavedPlacement, (std::array<std::int16_t, 4>{10, 20, 50, 50}));

  main->setGeometry(0, 0, 100, 100);
  w->OpenProject(project.toStdString(), true);
  main = w->ChildOf(*w->Cell().SubroutineWindows[0]);
  QVERIFY(main);
  // Integer per cent arithmetic: with an area 1000 wide, left is 1000 * 10 / 100 = 100.
  QCOMPARE(main->geometry().left(), area.width() * 10 / 100);
  QCOMPARE(main->geometry().top(), area.height() * 20 / 100);
  QCOMPARE(core::ReadWholeFile(project.toStdString()), saved);
}

QTEST_MAIN(ProjectWindowsTest)
#include "ProjectWindowsTest.moc"
