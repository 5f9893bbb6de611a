// "Link Options" of the status link on the desktop: opened by the service
// window's "Link" (the subroutine window's "&Link..."), OK stores the settings
// and opens the links, which, with no link set up, says once that the link is
// off; the dialog opens again on what was stored. Its Broker page names the
// broker: OK writes it to teska.ini and the link goes there at once.
#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

#include "core/IniFile.h"
#include "core/WindowCommands.h"
#include "core/Workcell.h"
#include "support/ModalAnswers.h"
#include "support/MqttBroker.h"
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
  void theBrokerPageSwitchesTheLinkOn();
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

void LinkOptionsTest::theBrokerPageSwitchesTheLinkOn() {
  testing::TempFolder dir;
  auto w = testing::StartDesktop(dir);
  QVERIFY(w);
  if (!w->Session().LinkBroker().Host.empty()) QSKIP("a broker is set up here already");
  if (!session::MakeStatusLinkTransport({"127.0.0.1", 1883, "teska", "", ""})->SetUp())
    QSKIP("built without the MQTT client");
  // No broker listens on the port: once on, the link's failure box comes.
  const int port = testing::FreePort();
  bool filled = false;
  bool hidden = false;
  QTimer driver;
  driver.setInterval(20);
  connect(&driver, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<ui::LinkOptionsDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || filled) return;
    filled = true;
    dialog->Topic()->setText(QStringLiteral("EXCEL|Sheet1"));
    dialog->FromItem()->setText(QStringLiteral("R1C1"));
    dialog->FromTeska()->setChecked(true);
    dialog->Pages()->setCurrentIndex(1);
    dialog->Host()->setText(QStringLiteral("127.0.0.1"));
    dialog->Port()->setValue(port);
    dialog->Prefix()->setText(QStringLiteral("cell7"));
    dialog->User()->setText(QStringLiteral("cell7"));
    dialog->Password()->setText(QStringLiteral("s3cret"));
    hidden = dialog->Password()->echoMode() == QLineEdit::Password;
    QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
  });
  driver.start();
  testing::ModalAnswers answers;
  answers.Expect(QStringLiteral("DDE message failed"), QStringLiteral("Cancel"));
  core::SendWindowCommand(w->Service().Model(), "Link");
  QTRY_VERIFY(answers.Done());
  QVERIFY(hidden);
  core::IniFile ini(w->Session().Ini().Path());
  QCOMPARE(QString::fromStdString(ini.ReadText("Link", "Host", "")), QStringLiteral("127.0.0.1"));
  QCOMPARE(ini.ReadInt("Link", "Port", 0), port);
  QCOMPARE(QString::fromStdString(ini.ReadText("Link", "Prefix", "")), QStringLiteral("cell7"));
  QCOMPARE(QString::fromStdString(w->Session().LinkBroker().Password), QStringLiteral("s3cret"));
  // Cancel switched the direction off.
  QCOMPARE(w->Cell().Link.Linked[0], std::int16_t{0});
  w->Cell().ProjectModified = false;
}

QTEST_MAIN(LinkOptionsTest)
#include "LinkOptionsTest.moc"
