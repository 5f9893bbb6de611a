// "Link Options" of the status link on the desktop: opened by the service
// window's "Link" (the subroutine window's "&Link..."), OK stores the settings
// and opens the links; Cancel in the failure box switches the direction off,
// and the dialog shows it so.
#include <QCheckBox>
#include <QLineEdit>
#include <QtTest>

#include "core/WindowCommands.h"
#include "core/Workcell.h"
#include "support/ModalAnswers.h"
#include "support/StartDesktop.h"
#include "support/TempFolder.h"
#include "ui/MainWindow.h"
#include "ui/ServiceWindow.h"
#include "ui/language/LinkOptionsDialog.h"

using namespace teska;

class LinkOptionsTest : public QObject {
  Q_OBJECT

 private slots:
  void okStoresTheSettingsAndCancellingTheFailureSwitchesTheLinkOff();
};

void LinkOptionsTest::okStoresTheSettingsAndCancellingTheFailureSwitchesTheLinkOff() {
  testing::TempFolder dir;
  auto w = testing::StartDesktop(dir);
  QVERIFY(w);
  core::LinkSettings& link = w->Cell().Link;
  bool filled = false;
  bool shownOff = false;
  QTimer driver;
  driver.setInterval(20);
  connect(&driver, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<ui::LinkOptionsDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    if (!filled) {
      filled = true;
      dialog->Topic()->setText(QStringLiteral("EXCEL|Sheet1"));
      dialog->FromItem()->setText(QStringLiteral("R1C1"));
      dialog->FromTeska()->setChecked(true);
      QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
    } else {
      shownOff =
          !dialog->FromTeska()->isChecked() && dialog->Topic()->text() == QStringLiteral("EXCEL|Sheet1");
      QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
    }
  });
  driver.start();
  // No link is set up: the outgoing direction fails to open.
  testing::ModalAnswers answers;
  answers.Expect(QStringLiteral("DDE message failed"), QStringLiteral("Cancel"));
  core::SendWindowCommand(w->Service().Model(), "Link");
  QTRY_VERIFY(answers.Done());
  QCOMPARE(QString::fromStdString(link.Topic), QStringLiteral("EXCEL|Sheet1"));
  QCOMPARE(QString::fromStdString(link.Items[0]), QStringLiteral("R1C1"));
  QCOMPARE(link.Linked[0], std::int16_t{0});
  core::SendWindowCommand(w->Service().Model(), "Link");
  QVERIFY(shownOff);
  w->Cell().ProjectModified = false;
}

QTEST_MAIN(LinkOptionsTest)
#include "LinkOptionsTest.moc"
