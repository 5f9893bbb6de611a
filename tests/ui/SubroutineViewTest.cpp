// The subroutine grid and the statement entry dialog, driven by keys.
#include "ui/language/SubroutineView.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <functional>

#include "core/DeviceKinds.h"
#include "core/Prompts.h"
#include "core/WindowCommands.h"
#include "core/Workcell.h"
#include "language/SubroutineEditor.h"
#include "support/TempFolder.h"
#include "ui/language/StatementEntryDialog.h"
#include "ui/language/SubroutineMenus.h"

using namespace teska;

namespace {

// Records every message instead of showing it.
class RecordingPrompts : public core::Prompts {
 public:
  // Every message is recorded in order and answered Ok, so tests can read the nth message shown
  // with Shown.value(n).
  core::Answer MessageBox(std::string_view text, std::string_view, core::MsgButtons, core::MsgIcon) override {
    Shown << QString::fromStdString(std::string(text));
    return core::Answer::Ok;
  }
  // The input and file boxes return an empty optional, as if cancelled.
  std::optional<std::string> InputBox(std::string_view, std::string_view, std::string_view) override {
    return {};
  }
  std::optional<std::string> OpenFile(const core::FileDialogRequest&) override { return {}; }
  std::optional<std::string> SaveFile(const core::FileDialogRequest&) override { return {}; }
  void ErrorWindow(std::string_view text, int) override {
    Shown << QString::fromStdString(std::string(text));
  }
  QStringList Shown;
};

}  // namespace

// init and cleanup run around each test function, so each one gets a fresh cell, editor and view.
class SubroutineViewTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void typingTwoLettersOpensTheDialogAndChecksRun();
  void unknownAbbreviationClearsTheCell();
  void forChecksTheUpperBoundAgainstTheLowerOne();
  void cncStatementsFillInASingleDevice();
  void startProgramBuildsTheFileName();
  void enterEditsALineAndEscapeKeepsIt();
  void insertWithAutoLineNumberRenumbers();
  void undoAndRedoKeysOfTheEditMenu();
  void screenshotOfIfCounterEntry();

 private:
  void AddDevice(std::int16_t kind, const char* name);
  // Runs action on the entry dialog once it is open (inside its own event loop).
  void OnDialog(std::function<void(ui::StatementEntryDialog*)> action);
  void Type(const char* text);
  QString Cell(int row, int column) const { return m_view->model()->index(row, column).data().toString(); }
  language::SubroutineEditor& Editor() {
    return static_cast<language::SubroutineEditor&>(*m_cell->SubroutineWindows[0]);
  }

  RecordingPrompts m_prompts;
  std::unique_ptr<core::Workcell> m_cell;
  std::unique_ptr<ui::SubroutineView> m_view;
  int m_dialogs = 0;
};

// EnsureMainSubroutine must come before CreateSubroutineView, because Editor() reads
// SubroutineWindows[0]; the cursor starts on row 0, column 1, where typing begins a statement.
void SubroutineViewTest::init() {
  m_prompts.Shown.clear();
  core::WorkcellServices services;
  services.prompts = &m_prompts;
  core::WindowFactory factory;
  language::RegisterWindows(factory);
  m_cell = std::make_unique<core::Workcell>(services, factory);
  m_cell->EnsureMainSubroutine();
  m_view.reset(static_cast<ui::SubroutineView*>(ui::CreateSubroutineView(Editor(), *m_cell, nullptr)));
  m_view->resize(700, 300);
  m_view->show();
  m_view->activateWindow();
  QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
  m_view->setFocus();
  m_view->setCurrentIndex(m_view->model()->index(0, 1));
  m_dialogs = 0;
  // m_dialogs counts each entry dialog this view opens; it is reset above because the view is new
  // for every test.
  connect(m_view.get(), &ui::SubroutineView::EntryDialogOpening, this, [this] { ++m_dialogs; });
}

// The view goes first because it was built on the editor the cell owns.
void SubroutineViewTest::cleanup() {
  m_view.reset();
  m_cell.reset();
}

// A cell whose only entry has Kind 0 has that entry replaced, so devices added in order get
// indices 0, 1, 2; the Quarn mill added third becomes entry 2.
void SubroutineViewTest::AddDevice(std::int16_t kind, const char* name) {
  core::DeviceEntry entry;
  entry.Kind = kind;
  entry.Name = name;
  if (m_cell->Devices.size() == 1 && m_cell->Devices[0].Kind == 0) {
    m_cell->Devices[0] = entry;
  } else {
    m_cell->Devices.push_back(entry);
  }
}

// SingleShotConnection makes action run for the next dialog only; the zero-delay timer runs it
// once the dialog's own exec loop is running, and is dropped if the dialog is deleted first.
void SubroutineViewTest::OnDialog(std::function<void(ui::StatementEntryDialog*)> action) {
  connect(
      m_view.get(), &ui::SubroutineView::EntryDialogOpening, this,
      [action](QDialog* dialog) {
        auto* entry = static_cast<ui::StatementEntryDialog*>(dialog);
        QTimer::singleShot(0, entry, [entry, action] { action(entry); });
      },
      Qt::SingleShotConnection);
}

void SubroutineViewTest::Type(const char* text) {
  for (const char* c = text; *c; ++c) QTest::keyClick(m_view.get(), *c);
}

// Types into a box of the dialog and presses Enter.
static void EnterBox(ui::StatementEntryDialog* dialog, int k, const QString& text) {
  dialog->Box(k)->setText(text);
  QTest::keyClick(dialog->Box(k), Qt::Key_Return);
}

// One letter only fills the cell; the second letter opens the dialog. 100 is refused as out of
// range, "abc" as not numeric, and 5 is accepted, adding an empty line below while the cursor
// stays on row 0.
void SubroutineViewTest::typingTwoLettersOpensTheDialogAndChecksRun() {
  QStringList labels;
  QStringList messages;
  OnDialog([&](ui::StatementEntryDialog* dialog) {
    labels << dialog->LabelWidget(0)->text() << dialog->LabelWidget(1)->text();
    EnterBox(dialog, 0, "100");
    messages << m_prompts.Shown.value(0);
    EnterBox(dialog, 0, "abc");
    messages << m_prompts.Shown.value(1);
    EnterBox(dialog, 0, "5");
  });
  Type("w");
  QCOMPARE(Cell(0, 1), QStringLiteral("w"));
  Type("a");
  QCOMPARE(m_dialogs, 1);
  QCOMPARE(labels, (QStringList{"WAIT", " SECONDS"}));
  QCOMPARE(messages, (QStringList{"Range 0 To 99", "Must Be Numeric"}));
  QCOMPARE(Cell(0, 1).trimmed(), QStringLiteral("WAIT 5 SECONDS"));
  QCOMPARE(m_view->model()->rowCount(), 2);
  QCOMPARE(m_view->currentIndex().row(), 0);
}

// "WZ" is not a known abbreviation and empties the cell without a dialog; a single letter left
// alone is cleared by Escape.
void SubroutineViewTest::unknownAbbreviationClearsTheCell() {
  Type("W");
  QCOMPARE(Cell(0, 1), QStringLiteral("W"));
  Type("Z");
  QCOMPARE(Cell(0, 1), QString());
  QCOMPARE(m_dialogs, 0);
  Type("x");
  QTest::keyClick(m_view.get(), Qt::Key_Escape);
  QCOMPARE(Cell(0, 1), QString());  // a single letter is cleared
}

// The upper bound 5 is checked against the lower bound 10 when Enter is pressed in box 2; focus
// stays on the failing box, and Escape then cancels the whole new statement.
void SubroutineViewTest::forChecksTheUpperBoundAgainstTheLowerOne() {
  bool failingBoxHasFocus = false;
  OnDialog([&](ui::StatementEntryDialog* dialog) {
    dialog->Box(0)->setText("i");
    dialog->Box(1)->setText("10");
    EnterBox(dialog, 2, "5");
    failingBoxHasFocus = dialog->focusWidget() == dialog->Box(2);
    QTest::keyClick(dialog->Box(2), Qt::Key_Escape);
  });
  Type("fo");
  QCOMPARE(m_prompts.Shown, QStringList{"Range 10 To 32767"});
  QVERIFY(failingBoxHasFocus);
  QCOMPARE(Cell(0, 1), QString());  // a cancelled new statement leaves an empty line
  QCOMPARE(language::StmtOf(Editor().Line(1)), language::Stmt::Empty);
}

// With one CNC device, "cp" fills it in without a dialog; once a second CNC is added, the dialog
// lists both and index 1 picks the mill, whose entry index 2 ends up in Field1.
void SubroutineViewTest::cncStatementsFillInASingleDevice() {
  AddDevice(core::kind::kCorvin, "CORVIN");
  AddDevice(core::kind::kQuarnLathe, "QUARN LATHE");
  Type("cp");
  QCOMPARE(m_dialogs, 0);
  QCOMPARE(Cell(0, 1).trimmed(), QStringLiteral("CONTINUE QUARN LATHE PROGRAM"));

  AddDevice(core::kind::kQuarnMill, "QUARN MILL");
  QStringList items;
  OnDialog([&](ui::StatementEntryDialog* dialog) {
    QComboBox* list = dialog->List(0);
    if (list) {
      for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
      list->setCurrentIndex(1);
    }
    QTest::keyClick(dialog->FocusWidget(0), Qt::Key_Return);
  });
  m_view->setCurrentIndex(m_view->model()->index(1, 1));
  Type("cp");
  QCOMPARE(m_dialogs, 1);
  QCOMPARE(items, (QStringList{"QUARN LATHE", "QUARN MILL"}));
  QCOMPARE(Cell(1, 1).trimmed(), QStringLiteral("CONTINUE QUARN MILL PROGRAM"));
  QCOMPARE(QString::fromStdString(Editor().Line(2).Field1), QStringLiteral("2"));
}

// The file is created in lower case in a temporary working folder; the stored name is the
// upper-case PART1.NCL path there. The working folder is restored before any check, because a
// failing QCOMPARE returns at once.
void SubroutineViewTest::startProgramBuildsTheFileName() {
  const testing::TempFolder dir;
  const QString previous = QDir::currentPath();
  QVERIFY(QDir::setCurrent(QString::fromStdString(dir.Path().string())));
  std::ofstream(std::filesystem::current_path() / "part1.ncl") << "lathe program";
  AddDevice(core::kind::kQuarnLathe, "QUARN LATHE");
  OnDialog([&](ui::StatementEntryDialog* dialog) { EnterBox(dialog, 1, "part1"); });
  Type("sp");
  const std::string expected = (std::filesystem::current_path() / "PART1.NCL").string();
  QDir::setCurrent(previous);
  QCOMPARE(m_dialogs, 1);
  QVERIFY2(m_prompts.Shown.isEmpty(), qPrintable(m_prompts.Shown.join('|')));
  QCOMPARE(Editor().Line(1).Field2, expected);
}

// Changed() refreshes the view; Return on a filled line opens the dialog prefilled with its
// fields, and Escape leaves the line exactly as it was.
void SubroutineViewTest::enterEditsALineAndEscapeKeepsIt() {
  language::StatementLine wait;
  wait.Statement = language::StatementIndex(language::Stmt::Wait);
  wait.Field1 = "5";
  wait.Text = "WAIT 5 SECONDS";
  Editor().SetLines({wait, {}});
  Editor().Changed();
  QString prefilled;
  OnDialog([&](ui::StatementEntryDialog* dialog) {
    prefilled = dialog->Box(0)->text();
    QTest::keyClick(dialog->Box(0), Qt::Key_Escape);
  });
  m_view->setCurrentIndex(m_view->model()->index(0, 1));
  QTest::keyClick(m_view.get(), Qt::Key_Return);
  QCOMPARE(prefilled, QStringLiteral("5"));
  QCOMPARE(Editor().Line(1), wait);
  QCOMPARE(Cell(0, 1), QStringLiteral("WAIT 5 SECONDS"));
}

// Inserting at row 0 with AutoLineNumber renumbers the labels 1, 2, 3 to 1, 2, 3, 4, keeps the
// last line empty, and marks the project modified.
void SubroutineViewTest::insertWithAutoLineNumberRenumbers() {
  std::vector<language::StatementLine> lines(4);
  lines[0].Label = "1";
  lines[1].Label = "2";
  lines[2].Label = "3";
  Editor().SetLines(lines);
  Editor().AutoLineNumber = true;
  m_view->setCurrentIndex(m_view->model()->index(0, 1));
  core::SendWindowCommand(Editor(), "Insert");
  QCOMPARE(m_view->model()->rowCount(), 5);
  QStringList labels;
  for (int r = 0; r < 5; ++r) labels << Cell(r, 0);
  QCOMPARE(labels, (QStringList{"1", "2", "3", "4", ""}));
  QCOMPARE(m_view->currentIndex().row(), 0);
  QVERIFY(m_cell->ProjectModified);
}

// Ctrl+Z and Ctrl+Y of the window's Edit menu walk the grid's edits back and forth.
void SubroutineViewTest::undoAndRedoKeysOfTheEditMenu() {
  std::vector<language::StatementLine> lines(3);
  lines[0].Label = "10";
  lines[1].Label = "20";
  Editor().SetLines(lines);
  // The first menu's actions are added to the view so that their shortcuts fire on key presses
  // sent to the grid.
  core::SendWindowCommand(Editor(), "Resize");
  ui::SubroutineMenuHooks hooks;
  const QList<QMenu*> menus = ui::BuildSubroutineMenus(Editor(), *m_cell, m_prompts, hooks, m_view.get());
  m_view->addActions(menus.front()->actions());
  m_view->setCurrentIndex(m_view->model()->index(1, 1));
  QTest::keyClick(m_view.get(), Qt::Key_I, Qt::ControlModifier);
  QTest::keyClick(m_view.get(), Qt::Key_D, Qt::ControlModifier);
  QTest::keyClick(m_view.get(), Qt::Key_D, Qt::ControlModifier);
  QCOMPARE(m_view->model()->rowCount(), 2);
  QTest::keyClick(m_view.get(), Qt::Key_Z, Qt::ControlModifier);
  QTest::keyClick(m_view.get(), Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(m_view->model()->rowCount(), 4);
  QTest::keyClick(m_view.get(), Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(Editor().Lines(), lines);
  QCOMPARE(Cell(1, 0), QStringLiteral("20"));
  QTest::keyClick(m_view.get(), Qt::Key_Y, Qt::ControlModifier);
  QCOMPARE(m_view->model()->rowCount(), 4);
  QCOMPARE(Cell(1, 0), QString());
}

// Writes the grid with the If Counter dialog and its open list to a PNG.
void SubroutineViewTest::screenshotOfIfCounterEntry() {
  language::StatementLine first;
  first.Label = "10";
  first.Statement = language::StatementIndex(language::Stmt::SetFlag);
  first.Field1 = "1";
  first.Text = "SET FLAG 1";
  std::vector<language::StatementLine> lines{first, {}, {}};
  lines[1].Label = "20";
  Editor().SetLines(lines);
  Editor().Changed();
  m_view->setCurrentIndex(m_view->model()->index(1, 1));
  const testing::TempFolder shots;
  const QString path = QString::fromStdString(shots.File("if-counter-entry.png").string());
  OnDialog([&](ui::StatementEntryDialog* dialog) {
    dialog->Box(0)->setText("5");
    dialog->Box(2)->setText("12");
    QComboBox* list = dialog->List(1);
    list->setFocus();
    list->showPopup();
    // Waits for the popup to show before grabbing.
    QTest::qWait(200);
    QPixmap shot = m_view->grab();
    QPainter painter(&shot);
    // The dialog and its popup are separate windows, so each is grabbed and painted onto the
    // view's picture at its position mapped into the view.
    painter.drawPixmap(m_view->mapFromGlobal(dialog->pos()), dialog->grab());
    QWidget* popup = list->view()->window();
    if (popup->isVisible()) painter.drawPixmap(m_view->mapFromGlobal(popup->pos()), popup->grab());
    painter.end();
    shot.save(path);
    list->hidePopup();
    QTest::keyClick(dialog->Box(0), Qt::Key_Escape);
  });
  Type("ic");
  QCOMPARE(m_dialogs, 1);
  // A file over 1000 bytes shows the picture was written inside the dialog's loop before the
  // dialog closed.
  QVERIFY(QFileInfo(path).size() > 1000);
}

QTEST_MAIN(SubroutineViewTest)
#include "SubroutineViewTest.moc"
