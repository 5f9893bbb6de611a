// The desktop program itself, killed after an edit. It starts on a copy of the
// demonstration project, the Main subroutine loses its first line through its
// Edit menu, the recovery copy is written and the program is killed (SIGKILL).
// The next start offers the changes back: No, then keeping them for later,
// leaves them aside and the user's file as it was; the start after that offers
// them again, and Yes brings the edit back as a modified project, File › Save
// Project writes it to the user's file, and the copy goes. The program is driven through TESKA_TEST_SCRIPT
// (see ui/Application.cpp) and answers its boxes from there.
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>
#include <sstream>

#include "cell/ProjectFiles.h"
#include "core/Prompts.h"
#include "core/Workcell.h"
#include "language/SubroutineEditor.h"
#include "session/Autosave.h"
#include "session/DomainWindows.h"

using namespace teska;

class RecoveryKillTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void aKilledDesktopOffersItsUnsavedEditBack();

 private:
  // Starts teska on the project with the steps of a script; its standard
  // output collects in m_output.
  void Start(QProcess& teska, const QString& steps);
  bool WaitForLine(QProcess& teska, const QString& line, int timeoutMs);
  // Starts teska with the steps and waits for its normal end.
  void RunToEnd(const QString& steps);
  QByteArray UserFile() const;
  // Main's lines of a project file, as the command-line tool would read them.
  std::vector<std::string> MainLines(const QString& file);
  QString Home(const char* name) const { return m_home.filePath(QString::fromLatin1(name)); }

  QTemporaryDir m_home;
  QString m_project;
  QByteArray m_output;
};

void RecoveryKillTest::init() {
  QVERIFY(m_home.isValid());
  m_project = Home("Demo.tsk");
  QVERIFY(QFile::copy(QStringLiteral(TESKA_SOURCE_DIR "/data/demo/Demo.tsk"), m_project));
  QFile::setPermissions(m_project, QFile::ReadOwner | QFile::WriteOwner);
}

void RecoveryKillTest::Start(QProcess& teska, const QString& steps) {
  const QString script = Home("steps.txt");
  QFile file(script);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(steps.toUtf8());
  file.close();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("TESKA_HOME"), m_home.path());
  env.insert(QStringLiteral("TESKA_TEST_SCRIPT"), script);
  env.insert(QStringLiteral("TESKA_USB_BACKEND"), QStringLiteral("absent"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  teska.setProcessEnvironment(env);
  teska.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  m_output.clear();
  connect(&teska, &QProcess::readyReadStandardOutput, this, [this, &teska] { m_output += teska.readAll(); });
  teska.start(QStringLiteral(TESKA_DESKTOP), {m_project});
  QVERIFY2(teska.waitForStarted(10000), qPrintable(teska.errorString()));
}

bool RecoveryKillTest::WaitForLine(QProcess& teska, const QString& line, int timeoutMs) {
  return QTest::qWaitFor(
             [&] {
               return m_output.contains(("teska-test: " + line + "\n").toUtf8()) ||
                      teska.state() == QProcess::NotRunning;
             },
             timeoutMs) &&
         m_output.contains(("teska-test: " + line + "\n").toUtf8());
}

void RecoveryKillTest::RunToEnd(const QString& steps) {
  QProcess teska;
  Start(teska, steps);
  QVERIFY2(teska.waitForFinished(30000), m_output.constData());
  m_output += teska.readAll();
  QCOMPARE(teska.exitStatus(), QProcess::NormalExit);
  QCOMPARE(teska.exitCode(), 0);
  QVERIFY2(m_output.contains("teska-test: close\n"), m_output.constData());
}

QByteArray RecoveryKillTest::UserFile() const {
  QFile file(m_project);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::vector<std::string> RecoveryKillTest::MainLines(const QString& file) {
  std::ostringstream said;
  core::HeadlessPrompts prompts(said);
  core::Workcell cell({.prompts = &prompts}, session::DomainWindowFactory());
  if (!cell::ProjectFiles(cell).ReadFile(file.toStdString()) || cell.SubroutineWindows.empty()) {
    qWarning("%s", said.str().c_str());
    return {};
  }
  std::vector<std::string> lines;
  for (const auto& line : dynamic_cast<language::SubroutineEditor&>(*cell.SubroutineWindows[0]).Lines())
    lines.push_back(line.Text);
  return lines;
}

void RecoveryKillTest::aKilledDesktopOffersItsUnsavedEditBack() {
  const std::vector<std::string> before = MainLines(m_project);
  QVERIFY(before.size() > 2);
  const QByteArray originalBytes = UserFile();
  const QString copy = Home(session::Autosave::kCopyName);
  const QString kept = Home(session::Autosave::kKeptCopyName);

  {
    QProcess teska;
    Start(teska, QStringLiteral("autosave 1\nactivate Main\nmenu Edit/Delete\n"));
    QVERIFY2(WaitForLine(teska, QStringLiteral("menu Edit/Delete"), 30000), m_output.constData());
    QVERIFY2(QTest::qWaitFor([&] { return QFile::exists(copy); }, 15000), "the recovery copy is written");
    teska.kill();  // SIGKILL
    QVERIFY(teska.waitForFinished(10000));
    QCOMPARE(teska.exitStatus(), QProcess::CrashExit);
  }
  QVERIFY2(UserFile() == originalBytes, "the copy is never written over the user's file");

  // Not now, but kept for later.
  RunToEnd(QStringLiteral(
      "answer No Recover the unsaved changes of\nanswer Yes Keep the unsaved changes for later?\nclose\n"));
  if (QTest::currentTestFailed()) return;
  QVERIFY(QFile::exists(kept));
  QVERIFY(!QFile::exists(copy));
  QVERIFY(UserFile() == originalBytes);

  // Offered again at the next start, and recovered.
  RunToEnd(QStringLiteral("answer Yes Recover the unsaved changes of\nmenu File/Save Project\nclose\n"));
  if (QTest::currentTestFailed()) return;
  // The question names the project and the time of the copy.
  const QRegularExpression question(
      QStringLiteral(
          "teska-test: box Recover the unsaved changes of %1 from \\d\\d:\\d\\d \\d\\d/\\d\\d/\\d\\d\\?\n")
          .arg(QRegularExpression::escape(m_project)));
  QVERIFY2(question.match(QString::fromUtf8(m_output)).hasMatch(), m_output.constData());

  // The edit is back: saved, Main starts at what was its second line.
  const std::vector<std::string> after = MainLines(m_project);
  QCOMPARE(after.size(), before.size() - 1);
  QCOMPARE(after, std::vector<std::string>(before.begin() + 1, before.end()));
  QVERIFY2(!QFile::exists(copy), "a normal save and end remove the copy");
  QVERIFY(!QFile::exists(kept));
}

QTEST_GUILESS_MAIN(RecoveryKillTest)
#include "RecoveryKillTest.moc"
