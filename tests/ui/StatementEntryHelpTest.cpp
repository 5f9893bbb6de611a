// F1 in the statement entry dialog opens the statement's help topic.
#include <QtTest>

#include "core/Workcell.h"
#include "language/StatementEntry.h"
#include "platform/QtPrompts.h"
#include "session/DomainWindows.h"
#include "ui/language/StatementEntryDialog.h"

using namespace teska;

class StatementEntryHelpTest : public QObject {
  Q_OBJECT

 private slots:
  // The help handler records the topic instead of opening help; F1 goes to the focused widget, or
  // to the dialog when nothing has focus, and must report the IfCounter statement's index.
  void f1OpensTheStatementsTopic() {
    core::Workcell cell({}, session::DomainWindowFactory());
    platform::QtPrompts prompts;
    int topic = -1;
    prompts.SetHelpHandler([&topic](int t) { topic = t; });
    language::StatementEntry entry(cell, language::Stmt::IfCounter, nullptr);
    ui::StatementEntryDialog dialog(entry, prompts, cell, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog, Qt::Key_F1);
    QCOMPARE(topic, int{language::StatementIndex(language::Stmt::IfCounter)});
  }
};

QTEST_MAIN(StatementEntryHelpTest)
#include "StatementEntryHelpTest.moc"
