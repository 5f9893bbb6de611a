// Subroutine windows under the display settings: they follow the colour and
// font broadcasts, the Font dialog starts from the display font, and Edit Lock
// refuses every change and shows in the caption.
#include <QFontDialog>
#include <QMenu>
#include <QtTest>

#include "core/IniFile.h"
#include "core/Settings.h"
#include "core/WindowMenus.h"
#include "language/SubroutineEditor.h"
#include "support/ModalAnswers.h"
#include "support/StartDesktop.h"
#include "support/TempFolder.h"
#include "ui/MainWindow.h"
#include "ui/MdiChild.h"
#include "ui/MenuCommands.h"
#include "ui/language/SubroutineView.h"

using namespace teska;

// Starts a desktop in a temporary folder for each test and checks the Main subroutine window's
// grid against the cell's display settings. One test changes the cell's colour table and font,
// sends them out with BroadcastResize and reads the grid's palette and font back. It does this
// once with the Main window focused and once with the cell definition focused. Another writes a
// font into teska.ini before start-up, answers the Font dialog with OK and records the font the
// dialog opened with. The third toggles Edit Lock from the window's own Edit menu and checks that
// keys and typing leave the lines as they were and that the caption shows the lock.
class SubroutineWindowSettingsTest : public QObject {
  Q_OBJECT

 private slots:
  void gridsFollowTheColourAndFontBroadcasts();
  void fontDialogStartsFromTheDisplayFont();
  void editLockRefusesEveryChangeAndShows();
};

namespace {

// Every test starts the desktop the same way and checks the result with QVERIFY before using it.
std::unique_ptr<ui::MainWindow> Start(const testing::TempFolder& dir) { return testing::StartDesktop(dir); }

// Finds the view of subroutine window 0, the Main window. It returns null when that window has no
// MDI child or its widget is not a SubroutineView, so callers verify the result.
ui::SubroutineView* MainGrid(ui::MainWindow& w) {
  ui::MdiChild* child = w.ChildOf(*w.Cell().SubroutineWindows[0]);
  return child ? qobject_cast<ui::SubroutineView*>(child->widget()) : nullptr;
}

// Colours are stored as 0xBBGGRR integers: the low byte is red, the next green, the next blue. For
// 0x00C000 that gives red 0, green 0xC0 and blue 0, and any bits above the third byte are dropped.
QColor Bgr(std::int32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

}  // namespace

void SubroutineWindowSettingsTest::gridsFollowTheColourAndFontBroadcasts() {
  testing::TempFolder dir;
  auto w = Start(dir);
  QVERIFY(w);
  ui::SubroutineView* grid = MainGrid(*w);
  QVERIFY(grid);
  // The Main window selected, the cell definition active: both the idle and the
  // selected look must follow.
  for (core::WindowModel* active : std::initializer_list<core::WindowModel*>{
           w->Cell().SubroutineWindows[0].get(), w->Cell().CellDefinitionWindow.get()}) {
    // Focus decides whether the grid takes its idle or its selected look, and the short wait lets
    // the focus events run before the colours change.
    w->FocusWindow(*active);
    QTest::qWait(20);
    // Index 21 is later compared with the grid's Base colour and index 22 with its Text colour.
    // Nothing reaches the grid until BroadcastResize sends the change.
    w->Cell().Colours[21] = 0x00C000;  // green program grids
    w->Cell().Colours[22] = 0x000000;
    w->BroadcastResize();
    QCOMPARE(grid->palette().color(QPalette::Base), Bgr(0x00C000));

    // Resetting the table and setting italic before a single broadcast checks that one broadcast
    // carries both colour and font. Italic uses -1 for on and 0 for off.
    w->Cell().Colours = core::DefaultColours();  // Colours › Default
    w->Cell().Font.Italic = -1;
    w->BroadcastResize();
    QCOMPARE(grid->palette().color(QPalette::Base), Bgr(core::DefaultColours()[21]));
    QCOMPARE(grid->palette().color(QPalette::Text), Bgr(core::DefaultColours()[22]));
    QVERIFY(grid->font().italic());
    w->Cell().Font.Italic = 0;
    w->BroadcastResize();
    QVERIFY(!grid->font().italic());
  }
}

void SubroutineWindowSettingsTest::fontDialogStartsFromTheDisplayFont() {
  testing::TempFolder dir;
  {
    // The IniFile sits in its own block so that it goes out of scope before the desktop starts and
    // reads the same file.
    core::IniFile ini(dir.File("teska.ini"));
    ini.WriteText("Fonts", "Face", "DejaVu Sans");
    ini.WriteText("Fonts", "Italic", "False");
    ini.WriteText("Fonts", "Bold", "True");
    ini.WriteText("Fonts", "SIZE", "10");
  }
  auto w = Start(dir);
  QVERIFY(w);
  // "False" is read as 0 and "True" as non-zero before any dialog opens.
  QVERIFY(w->Cell().Font.Italic == 0 && w->Cell().Font.Bold != 0);

  // OK alone keeps the display font as it was.
  QFont started;
  testing::ModalAnswers answers;
  answers.Expect(QStringLiteral("Font"), QStringLiteral("OK"));
  // FileMenu(kFont) returns only after the dialog is answered, so a timer polls the active modal
  // widget every 5 ms to record the font the dialog starts from.
  QTimer look;
  look.setInterval(5);
  connect(&look, &QTimer::timeout, this, [&] {
    if (auto* dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget()))
      started = dialog->currentFont();
  });
  look.start();
  w->Commands().FileMenu(core::menu::kFont);
  QVERIFY(answers.Done());
  QCOMPARE(started.family(), QStringLiteral("DejaVu Sans"));
  QVERIFY(!started.italic());
  QVERIFY(started.bold());
  // OK with no change keeps the start-up values in the cell and in the grid: not italic, bold,
  // size 10.
  QCOMPARE(w->Cell().Font.Italic, std::int16_t{0});
  QVERIFY(w->Cell().Font.Bold != 0);
  QCOMPARE(w->Cell().Font.Size, 10.0f);
  QVERIFY(!MainGrid(*w)->font().italic());
}

void SubroutineWindowSettingsTest::editLockRefusesEveryChangeAndShows() {
  testing::TempFolder dir;
  auto w = Start(dir);
  QVERIFY(w);
  auto& editor = static_cast<language::SubroutineEditor&>(*w->Cell().SubroutineWindows[0]);
  language::StatementLine line;
  line.Statement = language::StatementIndex(language::Stmt::Remark);
  line.Text = "REM keep me";
  line.Field1 = "keep me";
  // Two remark lines and a trailing empty line make three. LineCount stays 3 while the window is
  // locked and drops to 2 after one Ctrl+D once it is unlocked.
  editor.SetLines({line, line, language::StatementLine{}});
  w->FocusWindow(editor);
  QTest::qWait(20);
  ui::MdiChild* child = w->ChildOf(editor);
  QVERIFY(child && !child->OwnMenus.isEmpty());
  // The first of the child's own menus is taken as its Edit menu and its first action as Edit
  // Lock, which the text check confirms.
  QMenu* edit = child->OwnMenus.first();
  QAction* lock = edit->actions().first();
  QCOMPARE(lock->text(), QStringLiteral("&Edit Lock"));
  QCOMPARE(child->windowTitle(), QStringLiteral("Main"));

  // Each trigger toggles the lock: the first sets EditLock and adds "Edit Locked" to the caption,
  // and the second restores the plain "Main".
  lock->trigger();
  QVERIFY(editor.EditLock);
  QVERIFY(child->windowTitle().contains(QStringLiteral("Edit Locked")));
  ui::SubroutineView* grid = MainGrid(*w);
  grid->setFocus();
  grid->setCurrentIndex(grid->model()->index(0, 1));
  for (const char* keys : {"Ctrl+D", "Ctrl+I"})
    QTest::keySequence(w.get(), QKeySequence(QString::fromLatin1(keys)));
  QTest::keyClicks(grid, QStringLiteral("RE"));
  QCOMPARE(editor.LineCount(), 3);
  QCOMPARE(editor.Line(1).Text, std::string("REM keep me"));
  // Only Delete, Insert and Clear are checked for being disabled; the other items are not looked
  // at.
  for (QAction* a : edit->actions()) {
    if (a->text() == QStringLiteral("&Delete") || a->text() == QStringLiteral("&Insert") ||
        a->text() == QStringLiteral("&Clear"))
      QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
  }

  lock->trigger();
  QCOMPARE(child->windowTitle(), QStringLiteral("Main"));
  grid->setFocus();
  QTest::keySequence(w.get(), QKeySequence(QStringLiteral("Ctrl+D")));
  QCOMPARE(editor.LineCount(), 2);
}

QTEST_MAIN(SubroutineWindowSettingsTest)
#include "SubroutineWindowSettingsTest.moc"
