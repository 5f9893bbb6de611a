// "Link Options" of the status link on the desktop: opened by the service
// window's "Link" (the subroutine window's "&Link..."), OK stores the settings
// and opens the links, which, with no link set up, says once that the link is
// off; the dialog opens again on what was stored.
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
  void okStoresTheSettingsAndTheLinkSaysItIsOff();
};

void LinkOptionsTest::okStoresTheSettingsAndTheLinkSaysItIsOff() {
  testing::TempFolder dir;
  auto w = testing::StartDesktop(dir);
  QVERIFY(w);
  core::LinkSettings& link = w->Cell().Link;
  bool filled = false;
  bool shownOn = false;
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
      shownOn = dialog->FromTeska()->isChecked() && dialog->FromItem()->text() == QStringLiteral("R1C1");
      QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
    }
  });
  driver.start();
  // No link is set up: the program says so, once.
  testing::ModalAnswers answers;
  answers.Expect(QStringLiteral("The status link is off"), QStringLiteral("OK"));
  core::SendWindowCommand(w->Service().Model(), "Link");
  QTRY_VERIFY(answers.Done());
  QCOMPARE(QString::fromStdString(link.Topic), QStringLiteral("EXCEL|Sheet1"));
  QCOMPARE(QString::fromStdString(link.Items[0]), QStringLiteral("R1C1"));
  QCOMPARE(link.Linked[0], std::int16_t{1});
  core::SendWindowCommand(w->Service().Model(), "Link");
  QVERIFY(shownOn);
  w->Cell().ProjectModified = false;
}

QTEST_MAIN(LinkOptionsTest)
#include "LinkOptionsTest.moc"
