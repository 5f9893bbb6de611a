// The robot graphics windows on the desktop: the robot window activated picks
// the arm drawn, its ticks redraw it, closing it closes them; the Colours and
// Graphics Setup dialogs; and pictures of a Corvin and an Osprane.
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QtTest>

#include "core/DeviceKinds.h"
#include "core/IniFile.h"
#include "robots/RobotProgramEditor.h"
#include "support/ModalAnswers.h"
#include "support/StartDesktop.h"
#include "support/TempFolder.h"
#include "ui/MainWindow.h"
#include "ui/MdiChild.h"
#include "ui/robots/ArmColoursDialog.h"
#include "ui/robots/ArmGraphicsWindow.h"

using namespace teska;

// Every slot that starts a desktop gets its own TempFolder and clears ProjectModified before
// returning. The two dialog slots build their dialog alone, with no main window.
class ArmGraphicsTest : public QObject {
  Q_OBJECT

 private slots:
  // QtTest runs this once, before the first slot, so every MainWindow started below sees
  // TESKA_USB_BACKEND set to "absent".
  void initTestCase() { qputenv("TESKA_USB_BACKEND", "absent"); }
  void graphicsFollowTheActiveRobotAndCloseWithIt();
  void aKindWithoutDrawingIsReported();
  void screenshotsOfCorvinAndOsprane();
  void coloursDialogChangesDefaultsAndCancels();
  void coloursOkWritesPic();
  void graphicsSetupTryWritesLimitedKeys();
};

namespace {

// The address goes to the cell's PendingAddress before InstallDevice is called. The new entry
// comes back through the out parameter. A failed install gives -1, which the callers test with ">=
// 0".
int Install(core::Workcell& cell, std::int16_t kind, std::int16_t address) {
  cell.PendingAddress = address;
  int entry = -1;
  return cell.InstallDevice(kind, entry) ? entry : -1;
}

// The entry's TableIndex picks the slot in RobotWindows. A bad entry or slot makes at() throw, and
// a window that is not a RobotProgramEditor makes the reference dynamic_cast throw std::bad_cast,
// so a wrong index stops the test.
robots::RobotProgramEditor& RobotAt(core::Workcell& cell, int entry) {
  const auto slot = static_cast<std::size_t>(cell.Devices.at(static_cast<std::size_t>(entry)).TableIndex);
  return dynamic_cast<robots::RobotProgramEditor&>(*cell.RobotWindows.at(slot));
}

// The slots read a null result as "this graphics view has no window on the desktop"; the removal
// checks depend on that.
ui::MdiChild* GraphicsChild(ui::MainWindow& w, int view) { return w.ChildOf(w.ArmGraphics().Window(view)); }

// Titles keep their '&' accelerators and the order Menus() gives, so comparisons spell them as
// "&Colour", "C&alibration" and so on.
QStringList MenuTitles(const ui::ArmGraphicsView& view) {
  QStringList titles;
  for (const QMenu* menu : view.Menus()) titles << menu->title();
  return titles;
}

// serviceMenus stands for the "/b" switch. The graphics option is set to -1 only once the desktop
// has started, and only if it did. A null window is passed through for the caller's QVERIFY.
std::unique_ptr<ui::MainWindow> StartWithGraphics(const testing::TempFolder& dir, bool serviceMenus) {
  core::CommandLine commandLine;
  commandLine.ServiceMenus = serviceMenus;
  auto w = testing::StartDesktop(dir, {}, commandLine);
  if (w) w->Cell().Options[core::option::kShowDeviceGraphics] = -1;
  return w;
}

// The arm as if the robot had reported these actual values.
void Report(ui::MainWindow& w, int entry, const std::array<std::int16_t, 8>& values) {
  // Values go into Status in order from kActual: {128, 60, …} puts 128 at kActual and 60 at
  // kActual+1. Draw(false) then redraws whichever arm the graphics currently follow.
  robots::RobotProgramEditor& robot = RobotAt(w.Cell(), entry);
  for (std::size_t i = 0; i < values.size(); ++i) robot.Status[hardware::status::kActual + i] = values[i];
  w.ArmGraphics().Draw(false);
}

}  // namespace

void ArmGraphicsTest::graphicsFollowTheActiveRobotAndCloseWithIt() {
  testing::TempFolder dir;
  auto w = StartWithGraphics(dir, false);
  QVERIFY(w);
  core::Workcell& cell = w->Cell();
  // Both graphics windows exist as soon as a robot is installed, before any robot window has had
  // the focus.
  const int corvin = Install(cell, core::kind::kCorvin, 0);
  const int osprane = Install(cell, core::kind::kOsprane, 1);
  QVERIFY(corvin >= 0 && osprane >= 0);
  QVERIFY(GraphicsChild(*w, robots::kElevation));
  QVERIFY(GraphicsChild(*w, robots::kPlan));

  // Retitling follows the focus change on a later turn of the event loop, hence QTRY.
  w->FocusWindow(RobotAt(cell, corvin));
  QTRY_COMPARE(GraphicsChild(*w, robots::kElevation)->windowTitle(), QStringLiteral("CORVIN - Elevation"));
  QCOMPARE(GraphicsChild(*w, robots::kPlan)->windowTitle(), QStringLiteral("CORVIN - Plan View"));
  // The robot window keeps the focus.
  QTRY_COMPARE(w->ActiveModel(), static_cast<core::WindowModel*>(&RobotAt(cell, corvin)));
  auto* plan = w->ArmGraphics().ViewOf(robots::kPlan);
  QVERIFY(plan);
  // Without "/b" the service items stay away; calibration needs the arm online.
  QCOMPARE(MenuTitles(*plan), (QStringList{"&Colour", "C&alibration", "&Help"}));
  QVERIFY(!plan->CalibrationAction()->isEnabled());
  // Opening a menu runs its command: the plan's help topic.
  int topic = 0;
  // The help hook is replaced so that the topic is recorded and no help is shown.
  w->ArmGraphics().Hooks().Help = [&](int t) { topic = t; };
  plan->Menus().last()->popup(QPoint(0, 0));
  QTRY_COMPARE(topic, 330);
  QTRY_VERIFY(!plan->Menus().last()->isVisible());

  // A reported move redraws; the same values again do not.
  Report(*w, corvin, {128, 60, 128, 0, 0, 0, 0, 0});
  // The first value goes from 128 here to 60 below, so the second picture must differ from this
  // one.
  const QImage first = plan->Picture();
  QVERIFY(!first.isNull());
  Report(*w, corvin, {60, 60, 128, 0, 0, 0, 0, 0});
  QVERIFY(plan->Picture() != first);
  const auto slot = static_cast<std::size_t>(cell.Devices[static_cast<std::size_t>(corvin)].TableIndex);
  // After the redraw, DrawnCounts[0] holds the 60 that was last reported.
  QCOMPARE(cell.Robots[slot].DrawnCounts[0], std::int16_t{60});

  w->FocusWindow(RobotAt(cell, osprane));
  QTRY_COMPARE(GraphicsChild(*w, robots::kElevation)->windowTitle(), QStringLiteral("OSPRANE - Elevation"));

  // The graphics robot's window goes: so do both graphics windows.
  cell.RemoveDevice(osprane);
  QVERIFY(!GraphicsChild(*w, robots::kElevation));
  QVERIFY(!GraphicsChild(*w, robots::kPlan));
  QVERIFY(!w->ArmGraphics().Graphics().Entry());
  // Cleared so the desktop closes with no modified project left behind.
  cell.ProjectModified = false;
}

void ArmGraphicsTest::aKindWithoutDrawingIsReported() {
  testing::TempFolder dir;
  auto w = StartWithGraphics(dir, false);
  QVERIFY(w);
  core::Workcell& cell = w->Cell();
  // A board reached while cycling through the devices has no drawing.
  cell.Devices.push_back(core::DeviceEntry{core::kind::kExpander, 0, "EXPANDER"});
  const int expander = static_cast<int>(cell.Devices.size()) - 1;
  testing::ModalAnswers answers;
  // The expected box is answered "OK" when it appears. Done() then confirms the box was actually
  // shown.
  answers.Expect(QStringLiteral("Error with graphics device\nPlease report"), QStringLiteral("OK"));
  // RobotActivated is called directly because no robot window exists whose focus could trigger it.
  w->ArmGraphics().RobotActivated(expander);
  QVERIFY(answers.Done());
  QVERIFY(!w->ArmGraphics().Graphics().Entry());
  cell.Devices.pop_back();
  cell.ProjectModified = false;
}

void ArmGraphicsTest::screenshotsOfCorvinAndOsprane() {
  testing::TempFolder dir;
  // With service menus on, the elevation view also offers "C&lipboard" and "&Dimensions".
  auto w = StartWithGraphics(dir, true);
  QVERIFY(w);
  core::Workcell& cell = w->Cell();
  const int corvin = Install(cell, core::kind::kCorvin, 0);
  const int osprane = Install(cell, core::kind::kOsprane, 1);
  for (int view : {robots::kElevation, robots::kPlan}) {
    ui::MdiChild* child = GraphicsChild(*w, view);
    QVERIFY(child);
    // The children are shown normal at 420×440 so that every saved picture has the same size.
    child->showNormal();
    child->resize(420, 440);
  }
  QCOMPARE(MenuTitles(*w->ArmGraphics().ViewOf(robots::kElevation)),
           (QStringList{"&Colour", "C&lipboard", "&Dimensions", "C&alibration", "&Help"}));
  // When TESKA_SCREENSHOT_DIR is unset, the pictures are still checked but nothing is saved.
  const QByteArray folder = qgetenv("TESKA_SCREENSHOT_DIR");
  struct Arm {
    int Entry;
    QString Name;
    std::array<std::int16_t, 8> Values;
  };
  // Corvin: shoulder raised, elbow bent, gripper shut; Osprane: waist turned,
  // shoulder raised, forearm level, gripper open.
  const std::vector<Arm> arms = {
      {corvin, QStringLiteral("corvin"), {100, 80, 40, 0, 0, 200, 40, 0}},
      {osprane, QStringLiteral("osprane"), {3900, 3000, 3100, 800, 800, 0, 800, 800}}};
  for (const Arm& arm : arms) {
    w->FocusWindow(RobotAt(cell, arm.Entry));
    // The wait lets the graphics switch to this arm, so the Draw inside Report draws it and not
    // the arm focused before.
    QTRY_VERIFY(w->ArmGraphics().Graphics().Entry() == arm.Entry);
    // Shot at once, before a tick of the simulated arm moves it on.
    Report(*w, arm.Entry, arm.Values);
    for (int view : {robots::kElevation, robots::kPlan}) {
      // Picture() is the view's own image. The grab below is the whole MDI child, including its
      // frame.
      const QImage picture = w->ArmGraphics().ViewOf(view)->Picture();
      QVERIFY(!picture.isNull());
      // The background's cyan in a corner; the base's black near the bottom
      // middle of the elevation.
      QCOMPARE(picture.pixelColor(2, 2), QColor(0, 255, 255));
      // Only the grab is saved; the pixel check above uses Picture().
      const QImage shot = GraphicsChild(*w, view)->grab().toImage();
      QVERIFY(!shot.isNull());
      if (!folder.isEmpty()) {
        const QString name = arm.Name + (view == robots::kElevation ? "-elevation.png" : "-plan.png");
        QVERIFY(shot.save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + name));
      }
    }
    // The Corvin's gripper reads shut (above 9): drawn red.
    QCOMPARE(w->ArmGraphics().Graphics().Colours[robots::kGripperColour],
             arm.Entry == corvin ? robots::kRed : robots::kWhite);
  }
  cell.ProjectModified = false;
}

void ArmGraphicsTest::coloursDialogChangesDefaultsAndCancels() {
  // The dialog writes straight into this array, and reject() restores the values the array held
  // when the dialog was built.
  robots::ArmColours colours = robots::DefaultArmColours();
  colours[8] = 0x123456;
  int redraws = 0;
  // The callback counts redraw requests; a colour that is picked requests exactly one.
  ui::ArmColoursDialog dialog("CORVIN", robots::ArmGeometry::Corvin, colours, [&] { ++redraws; });
  QCOMPARE(dialog.windowTitle(), QStringLiteral("CORVIN Colours"));
  QCOMPARE(dialog.Elements()->count(), 5);
  QCOMPARE(dialog.Elements()->item(3)->text(), QStringLiteral("Gripper"));
  dialog.Elements()->setCurrentRow(1);  // Axis 1
  // ChooseColour replaces the colour chooser. Red (255,0,0) is stored in &HBBGGRR order as 0xFF.
  dialog.ChooseColour = [](const QColor&) { return QColor(255, 0, 0); };
  dialog.PickColour();
  QCOMPARE(colours[1], 0xFFu);  // red as &HBBGGRR
  QCOMPARE(redraws, 1);
  // An invalid QColor counts as a cancelled chooser, so colours[1] keeps its red.
  dialog.ChooseColour = [](const QColor&) { return QColor(); };  // the chooser cancelled
  dialog.PickColour();
  QCOMPARE(colours[1], 0xFFu);
  // Default() replaces the whole array with DefaultArmColours(), including index 8.
  dialog.Default();
  QCOMPARE(colours, robots::DefaultArmColours());
  dialog.reject();
  // After reject, index 8 is back to 0x123456 and index 1 back to its default of 0xFFFF.
  QCOMPARE(colours[8], 0x123456u);
  QCOMPARE(colours[1], 0xFFFFu);
}

void ArmGraphicsTest::coloursOkWritesPic() {
  testing::TempFolder dir;
  auto w = StartWithGraphics(dir, false);
  QVERIFY(w);
  core::Workcell& cell = w->Cell();
  const int corvin = Install(cell, core::kind::kCorvin, 0);
  w->FocusWindow(RobotAt(cell, corvin));
  QTRY_VERIFY(w->ArmGraphics().Graphics().Entry() == corvin);
  // The colour is set in the live graphics before the dialog opens, so pressing Ok writes it out
  // unchanged.
  w->ArmGraphics().Graphics().Colours[0] = 0xABCDEF;
  // The gripper colour follows the arm: white while it reads open.
  testing::ModalAnswers answers;
  answers.Expect(QStringLiteral("CORVIN Colours"), QStringLiteral("Ok"));
  w->ArmGraphics().OpenColours();
  QVERIFY(answers.Done());
  // PIC is written under the robot's name as upper-case hex values, each followed by a comma,
  // starting with the ABCDEF set above.
  QCOMPARE(QString::fromStdString(w->Ini().ReadText("CORVIN", "PIC", "")),
           QStringLiteral("ABCDEF,FFFF,FF0000,FF,FF,FFFFFF,FF,FFFF00,"));
  cell.ProjectModified = false;
}

void ArmGraphicsTest::graphicsSetupTryWritesLimitedKeys() {
  testing::TempFolder dir;
  core::IniFile ini(dir.File("teska.ini"));
  // DefaultViews fills both views for the Osprane; the elevation's first field reads "-300".
  robots::ArmViews views = robots::DefaultViews(robots::ArmGeometry::Osprane);
  std::vector<std::pair<int, robots::ViewSettings>> tried;
  // Try calls this callback once per view, and here each call writes that view's keys to the ini.
  ui::GraphicsSetupDialog dialog(views, [&](int view, const robots::ViewSettings& s) {
    tried.emplace_back(view, s);
    robots::WriteView(ini, "OSPRANE", view, s);
  });
  QCOMPARE(dialog.windowTitle(), QStringLiteral("Graphics Setup"));
  QCOMPARE(dialog.Field(robots::kElevation, 0)->text(), QStringLiteral("-300"));
  // 99999 is over the limit: Try clamps it to 32000, both in the settings passed on and in the
  // field's text.
  dialog.Field(robots::kPlan, 1)->setText(QStringLiteral("99999"));
  dialog.Distort(robots::kPlan)->setChecked(true);
  dialog.Try();
  QCOMPARE(tried.size(), 2u);
  // tried[1] is the plan view. The checked Distort box comes out as -1.
  QCOMPARE(tried[1].second, (robots::ViewSettings{-650, 32000, 650, -460, -1}));
  QCOMPARE(dialog.Field(robots::kPlan, 1)->text(), QStringLiteral("32000"));
  // Keys end in the view number: X2_1 belongs to the plan, and Y2_0 is the elevation's default of
  // 10.
  QCOMPARE(QString::fromStdString(ini.ReadText("OSPRANE", "X2_1", "")), QStringLiteral("32000"));
  QCOMPARE(QString::fromStdString(ini.ReadText("OSPRANE", "Distort_1", "")), QStringLiteral("-1"));
  QCOMPARE(QString::fromStdString(ini.ReadText("OSPRANE", "Y2_0", "")), QStringLiteral("10"));
}

QTEST_MAIN(ArmGraphicsTest)
#include "ArmGraphicsTest.moc"
