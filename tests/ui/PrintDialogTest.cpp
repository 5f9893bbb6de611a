// The "PRINT" dialog of File › Print: a box per section in two columns, the
// buttons disabled while one works, the printer font, the word processor that
// fails to start, and the printed job's pages.
#include "ui/PrintDialog.h"

#include <QCheckBox>
#include <QPushButton>
#include <QtTest>

#include "core/DeviceKinds.h"
#include "core/ProgramLauncher.h"
#include "core/WindowMenus.h"
#include "core/Workcell.h"
#include "language/SubroutineOperations.h"
#include "platform/KeystrokeSink.h"
#include "platform/PrinterOutput.h"
#include "session/Session.h"
#include "support/ModalAnswers.h"
#include "support/StartDesktop.h"
#include "support/TempFolder.h"
#include "ui/MainWindow.h"
#include "ui/MenuCommands.h"

using namespace teska;

// QtTest fixture: QTEST_MAIN runs each private slot as its own test case, and each one builds a
// fresh desktop in its own temporary folder.
class PrintDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void sixBoxesInThreeRowsAndTheButtons();
  void printingOnlyTheCellDefinitionGivesTwoPages();
  void wordProcessorGetsTheTickedSectionsTyped();
  void fileMenuOpensTheDialogInFullCellMode();
};

namespace {

class FakeLauncher : public core::ProgramLauncher {
 public:
  bool Start(const std::vector<std::string>& arguments) override {
    Started.push_back(arguments);
    return Works;
  }
  bool Works = false;
  std::vector<std::vector<std::string>> Started;
};

// Names the subroutine being added.
class NamePrompts : public core::HeadlessPrompts {
 public:
  NamePrompts() : core::HeadlessPrompts(m_out) {}
  // Ignores all three arguments and always returns a value holding Name, so the name set before
  // the call is what AddSubroutine receives.
  std::optional<std::string> InputBox(std::string_view, std::string_view, std::string_view) override {
    return Name;
  }
  std::string Name;

 private:
  std::ostringstream m_out;
};

// Sets PendingAddress to one past the current device count before installing: with no devices the
// first gets 1, the next 2. A failed install ends the whole run through qFatal, not just this
// case.
void Install(core::Workcell& cell, std::int16_t kind) {
  int entry = -1;
  cell.PendingAddress = static_cast<std::int16_t>(cell.Devices.size() + 1);
  if (!cell.InstallDevice(kind, entry)) qFatal("install failed");
}

}  // namespace

void PrintDialogTest::sixBoxesInThreeRowsAndTheButtons() {
  testing::TempFolder dir;
  auto w = testing::StartDesktop(dir);
  QVERIFY(w);
  core::Workcell& cell = w->Cell();
  // Three devices and the added subroutine give six boxes: the cell definition, the devices, Main
  // and Feed. The captions below list the devices as CORVIN, OSPRANE, QUARN MILL, not in this
  // install order.
  Install(cell, core::kind::kCorvin);
  Install(cell, core::kind::kQuarnMill);
  Install(cell, core::kind::kOsprane);
  NamePrompts names;
  names.Name = "Feed";
  // A negative result is treated as a failed add.
  QVERIFY(language::AddSubroutine(cell, names) >= 0);

  FakeLauncher launcher;
  session::Session& s = w->Session();
  // The dialog takes the cell, the session's printer, ini, clock, the desktop's prompts and the
  // fake launcher, with the main window as parent.
  ui::PrintDialog dialog({cell, s.Printer(), s.Ini(), w->Prompts(), s.Clock(), launcher}, w.get());
  dialog.show();
  // Waits until the dialog is on screen so the geometry and visibility checks below see laid-out
  // widgets.
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  QCOMPARE(dialog.windowTitle(), QStringLiteral("PRINT"));
  QStringList captions;
  for (QCheckBox* box : dialog.Boxes()) {
    captions << box->text();
    QVERIFY(box->isChecked());
    QVERIFY(box->isVisible());
  }
  QCOMPARE(captions, (QStringList{"Cell Definition", "CORVIN", "OSPRANE", "QUARN MILL", "Teska - Main",
                                  "Teska - Feed"}));
  // Three rows of two: even boxes on the left, odd ones beside them in line
  // with "&Font"; the buttons below the last row.
  const auto& b = dialog.Boxes();
  // For row 1: b[2] and b[3] share a y, b[2] lines up with b[0], b[3] with the Font button, and
  // b[2] starts at or below b[0]'s bottom edge.
  for (int row = 0; row < 3; ++row) {
    QCOMPARE(b[2 * row]->y(), b[2 * row + 1]->y());
    QCOMPARE(b[2 * row]->x(), b[0]->x());
    QCOMPARE(b[2 * row + 1]->x(), dialog.FontButton()->x());
    if (row > 0) QVERIFY(b[2 * row]->y() >= b[2 * row - 2]->geometry().bottom());
  }
  QVERIFY(b[1]->x() > b[0]->x());
  QVERIFY(dialog.PrintButton()->y() > b[5]->geometry().bottom());
  QVERIFY(dialog.PrintButton()->isDefault());
  QCOMPARE(dialog.WpButton()->text(), QStringLiteral("&WP"));

  // Font: all four disabled while the font dialog is open; an italic, not
  // bold choice becomes the printer font; then the buttons work again.
  bool disabledWhileChoosing = false;
  // Replaces the font dialog; it checks the four buttons while it runs. Per the checks below, the
  // second field of the returned settings reads back as Bold 0 and the third as Italic -1.
  dialog.ChooseFont = [&](const core::FontSettings&) {
    disabledWhileChoosing = !dialog.PrintButton()->isEnabled() && !dialog.CancelButton()->isEnabled() &&
                            !dialog.FontButton()->isEnabled() && !dialog.WpButton()->isEnabled();
    return std::optional<core::FontSettings>(core::FontSettings{"DejaVu Sans Mono", 0, -1, 12.0F});
  };
  dialog.FontButton()->click();
  QVERIFY(disabledWhileChoosing);
  QCOMPARE(dialog.PrintFont().Italic, std::int16_t{-1});
  QCOMPARE(dialog.PrintFont().Bold, std::int16_t{0});
  QVERIFY(dialog.PrintButton()->isEnabled() && dialog.WpButton()->isEnabled());
  // An empty answer leaves the printer font unchanged, so Italic is still -1 afterwards.
  dialog.ChooseFont = [](const core::FontSettings&) { return std::optional<core::FontSettings>(); };
  dialog.FontButton()->click();
  QCOMPARE(dialog.PrintFont().Italic, std::int16_t{-1});

  // WP with a word processor that does not start: the message, the buttons
  // back, the dialog still open, nothing stored.
  testing::ModalAnswers answers;
  // The two boxes must appear in this order, each answered OK; Done confirms both were seen.
  answers.Expect(QStringLiteral("Command Line Invocation"), QStringLiteral("OK"))
      .Expect(QStringLiteral("Unable to run Write"), QStringLiteral("OK"));
  dialog.WpButton()->click();
  QVERIFY(answers.Done());
  QCOMPARE(launcher.Started.size(), std::size_t{1});
  // The launcher got exactly one argument list holding just "Write".
  QCOMPARE(launcher.Started[0], std::vector<std::string>{"Write"});
  QVERIFY(dialog.isVisible());
  QVERIFY(dialog.WpButton()->isEnabled());
  // After the failed start no WP entry is stored in the Printer section of the ini.
  QVERIFY(!s.Ini().Find("Printer", "WP"));
  dialog.CancelButton()->click();
  QVERIFY(!dialog.isVisible());
  // Clears the modified flag left by the added subroutine and devices before the desktop is torn
  // down.
  cell.ProjectModified = false;
}

void PrintDialogTest::printingOnlyTheCellDefinitionGivesTwoPages() {
  testing::TempFolder dir;
  auto w = testing::StartDesktop(dir);
  QVERIFY(w);
  auto* pdf = dynamic_cast<platform::PrinterOutput*>(&w->Session().Printer());
  QVERIFY(pdf);
  // The job is only checked when printer output goes to a PDF file.
  if (!pdf->PrintsToPdf()) QSKIP("a printer is set up here; the job would go to it");
  FakeLauncher launcher;
  session::Session& s = w->Session();
  ui::PrintDialog dialog({w->Cell(), s.Printer(), s.Ini(), w->Prompts(), s.Clock(), launcher}, w.get());
  dialog.show();
  // Index 0 stays ticked, so only the cell definition prints, which on this desktop makes two
  // pages.
  for (std::size_t i = 1; i < dialog.Boxes().size(); ++i) dialog.Boxes()[i]->setChecked(false);
  dialog.PrintButton()->click();
  QVERIFY(!dialog.isVisible());
  // Print closes the dialog as accepted.
  QCOMPARE(dialog.result(), int(QDialog::Accepted));
  QCOMPARE(pdf->PagesPrinted(), 2);
  QVERIFY(QFileInfo::exists(pdf->PdfPath()));
  w->Cell().ProjectModified = false;
}

void PrintDialogTest::wordProcessorGetsTheTickedSectionsTyped() {
  testing::TempFolder dir;
  auto w = testing::StartDesktop(dir);
  QVERIFY(w);
  // Keystrokes are only checked when the desktop records them instead of sending them.
  auto* keys = dynamic_cast<platform::RecordingKeystrokeSink*>(&w->Keystrokes());
  if (!keys) QSKIP("keys go to a real display here");
  // Empties the recording so only keys from this test are counted.
  keys->Clear();
  FakeLauncher launcher;
  launcher.Works = true;
  session::Session& s = w->Session();
  ui::PrintDialog dialog({w->Cell(), s.Printer(), s.Ini(), w->Prompts(), s.Clock(), launcher}, w.get());
  dialog.show();
  dialog.Boxes()[0]->setChecked(false);  // the cell definition's page break
  // The word processor never takes the keyboard: nothing is typed into TESKA.
  dialog.WaitForOtherProgram = [] { return false; };
  testing::ModalAnswers answers;
  // The first WP run must show these two boxes in order.
  answers.Expect(QStringLiteral("Command Line Invocation"), QStringLiteral("OK"))
      .Expect(QStringLiteral("nothing was typed"), QStringLiteral("OK"));
  dialog.WpButton()->click();
  QVERIFY(answers.Done());
  QVERIFY(keys->Steps().empty());
  QVERIFY(!dialog.isVisible());

  // It takes the keyboard: each ticked window types its listing.
  ui::PrintDialog again({w->Cell(), s.Printer(), s.Ini(), w->Prompts(), s.Clock(), launcher}, w.get());
  again.show();
  again.Boxes()[0]->setChecked(false);
  // This time the other program takes the keyboard, so only the invocation box is expected.
  again.WaitForOtherProgram = [] { return true; };
  answers.Expect(QStringLiteral("Command Line Invocation"), QStringLiteral("OK"));
  again.WpButton()->click();
  QVERIFY(answers.Done());
  // Both dialogs share one launcher, so the second WP click makes the second recorded start.
  QCOMPARE(launcher.Started.size(), std::size_t{2});
  // With the cell definition unticked, the typed text begins with Main's listing and ends with a
  // Ctrl+Enter.
  QCOMPARE(QString::fromStdString(keys->Describe()).left(4), QStringLiteral("Main"));
  QVERIFY(QString::fromStdString(keys->Describe()).endsWith(QStringLiteral("{Ctrl+Enter}")));
  QVERIFY(!again.isVisible());
  w->Cell().ProjectModified = false;
}

// Answers Cancel on the PRINT box; Seen holding one entry shows that no other box appeared.
void PrintDialogTest::fileMenuOpensTheDialogInFullCellMode() {
  testing::TempFolder dir;
  auto w = testing::StartDesktop(dir);
  QVERIFY(w);
  testing::ModalAnswers answers;
  answers.Expect(QStringLiteral("PRINT"), QStringLiteral("&Cancel"));
  w->Commands().FileMenu(core::menu::kPrint);
  QVERIFY(answers.Done());
  QCOMPARE(answers.Seen().size(), 1);
  w->Cell().ProjectModified = false;
}

// Creates the application and runs every private slot of the fixture.
QTEST_MAIN(PrintDialogTest)
#include "PrintDialogTest.moc"
