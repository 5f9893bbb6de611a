// The printer and keystroke adapters behind "Print" and "WritePrint".
#include <QFile>
#include <QtTest>

#include "core/Workcell.h"
#include "language/SubroutineEditor.h"
#include "platform/KeystrokeSink.h"
#include "platform/PrinterOutput.h"
#include "support/TempFolder.h"

using namespace teska;

class ListingOutputTest : public QObject {
  Q_OBJECT

 private slots:
  void printGoesToAPdfFile();
  void typedListingKeepsTextsLiteral();
};

namespace {

// Three rows: an IF FLAG line with a numeric label, a DISPLAY MESSAGE line whose label and text
// hold +, %, ^, ~ and braces, and a third row left default-constructed, so both tests see how an
// empty row comes out.
std::vector<language::StatementLine> Listing() {
  std::vector<language::StatementLine> lines(3);
  lines[0].Label = "10";
  lines[0].Statement = language::StatementIndex(language::Stmt::IfFlag);
  lines[0].Field1 = "1";
  lines[0].Text = "IF FLAG 1 IS ON THEN";
  lines[1].Label = "a+b";
  lines[1].Statement = language::StatementIndex(language::Stmt::DisplayMessage);
  lines[1].Text = "DISPLAY MESSAGE {%^~}";
  return lines;
}

}  // namespace

void ListingOutputTest::printGoesToAPdfFile() {
  testing::TempFolder dir;
  const QString pdf = QString::fromStdString(dir.File("listing.pdf").string());
  platform::PrinterOutput printer(pdf, true);
  QVERIFY(printer.PrintsToPdf());
  language::EditorServices services;
  services.Printer = &printer;
  language::SubroutineEditor editor;
  editor.Caption = QStringLiteral("Main").toStdString();
  editor.SetServices(&services);
  editor.SetLines(Listing());
  editor.RunCommand("Print");
  for (int i = 0; i < 80; ++i) printer.EndLine();  // runs past the first page
  QCOMPARE(printer.PagesPrinted(), 2);
  // After the listing and the extra lines, no bold state is left switched on.
  QVERIFY(!printer.Bold());
  printer.EndJob();
  QFile file(pdf);
  QVERIFY(file.open(QIODevice::ReadOnly));
  // A PDF file starts with the %PDF signature, so EndJob has written a real PDF to the path.
  QCOMPARE(file.read(4), QByteArray("%PDF"));
}

void ListingOutputTest::typedListingKeepsTextsLiteral() {
  platform::RecordingKeystrokeSink keys;
  language::EditorServices services;
  services.Keystrokes = &keys;
  language::SubroutineEditor editor;
  editor.Caption = "Feed";
  editor.SetServices(&services);
  editor.SetLines(Listing());
  editor.RunCommand("WritePrint");
  // The caption comes first and tabs follow each label. The empty third row still gets its two
  // tabs and Enter. Braces in a text become parentheses, since braces mark key names such as
  // {Enter}, while + % ^ ~ stay as typed.
  QCOMPARE(
      QString::fromStdString(keys.Describe()),
      QStringLiteral("Feed{Enter}10{Tab}IF FLAG 1 IS ON THEN{Enter}a+b{Tab}{Tab}DISPLAY MESSAGE (%^~){Enter}"
                     "{Tab}{Tab}{Enter}{Ctrl+Enter}"));
  // Four newlines, matching the four {Enter} keys above.
  QCOMPARE(QString::fromStdString(keys.PlainText()).count('\n'), 4);
}

QTEST_MAIN(ListingOutputTest)
#include "ListingOutputTest.moc"
