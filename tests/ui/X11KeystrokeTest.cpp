// How typed listings become X key events: which key and level every character
// takes on a given keyboard map, and which sink a session without X gets.
#include <QtTest>

#include "platform/KeystrokeSink.h"
#include "platform/X11KeystrokeSink.h"
#include "support/TempFolder.h"
#include "ui/MainWindow.h"

using namespace teska;

class X11KeystrokeTest : public QObject {
  Q_OBJECT

 private slots:
  void charactersBecomeKeysyms();
  void planTypesEveryCharacterLiterally_data();
  void planTypesEveryCharacterLiterally();
  void spareKeycodeIsAnEmptyOne();
  void withoutX11ListingsAreRecorded();
};

namespace {

// A small layout in the server's format: four keysyms per keycode (group 1
// plain and shifted, group 2 plain and shifted), keycodes 8 to 30.
platform::KeyboardMap SmallLayout() {
  platform::KeyboardMap map;
  map.MinKeycode = 8;
  map.MaxKeycode = 30;
  map.KeysymsPerKeycode = 4;
  map.Keysyms.assign(static_cast<std::size_t>((map.MaxKeycode - map.MinKeycode + 1) * map.KeysymsPerKeycode),
                     0);
  auto key = [&map](int keycode, std::vector<std::uint32_t> syms) {
    for (std::size_t i = 0; i < syms.size(); ++i) {
      map.Keysyms[static_cast<std::size_t>(keycode - map.MinKeycode) * 4 + i] = syms[i];
    }
  };
  key(10, {'1', '!'});
  key(11, {'5', '%'});
  key(12, {'6', '^'});
  key(13, {'=', '+'});
  key(14, {'9', '('});
  key(15, {'0', ')'});
  key(16, {'[', '{'});
  key(17, {']', '}'});
  key(18, {'`', '~'});
  key(19, {'a', 'A'});
  key(20, {' '});
  key(21, {'e', 'E', 0x1000443, 0x1000423});  // Cyrillic on the second group only
  key(22, {'+'});                             // a plain '+' beats the shifted one above
  key(23, {0xff09, 0xfe20});                  // Tab, ISO_Left_Tab
  // 24 to 30 carry nothing
  return map;
}

QString Describe(const std::vector<platform::KeyStep>& steps) {
  QStringList out;
  for (const auto& step : steps) {
    out << QStringLiteral("%1@%2%3")
               .arg(step.Keysym, 0, 16)
               .arg(step.NeedsSpareKey() ? QStringLiteral("spare") : QString::number(step.Keycode))
               .arg(step.Shift ? QStringLiteral("S") : QString());
  }
  return out.join(QLatin1Char(' '));
}

}  // namespace

void X11KeystrokeTest::charactersBecomeKeysyms() {
  const std::pair<char32_t, std::uint32_t> cases[] = {
      {U' ', 0x20},
      {U'~', 0x7e},
      {U'\u00a0', 0xa0},
      {U'\u00ff', 0xff},
      {U'\u0100', 0x1000100},
      {U'\u20ac', 0x10020ac},
      {U'\U0001F600', 0x101f600},
      // control characters have no literal form: nothing to type
      {U'\t', 0},
      {U'\n', 0},
      {U'\x7f', 0},
      {U'\x85', 0},
  };
  for (const auto& [c, keysym] : cases) {
    QCOMPARE(platform::KeysymForCharacter(c), keysym);
  }
}

void X11KeystrokeTest::planTypesEveryCharacterLiterally_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QString>("steps");
  QTest::newRow("letters on both levels") << QByteArray("aA") << QStringLiteral("61@19 41@19S");
  QTest::newRow("characters other programs read as keys")
      << QByteArray("^%~{}()") << QStringLiteral("5e@12S 25@11S 7e@18S 7b@16S 7d@17S 28@14S 29@15S");
  QTest::newRow("plain level first") << QByteArray("+=") << QStringLiteral("2b@22 3d@13");
  QTest::newRow("missing letter") << QByteArray("b") << QStringLiteral("62@spare");
  QTest::newRow("second group only") << QByteArray("\xd0\xa3") << QStringLiteral("1000423@spare");
  QTest::newRow("outside Latin-1") << QByteArray("\xe2\x82\xac") << QStringLiteral("10020ac@spare");
  QTest::newRow("four-byte character") << QByteArray("\xf0\x9f\x98\x80") << QStringLiteral("101f600@spare");
  QTest::newRow("controls are left out") << QByteArray("a\t\r\na") << QStringLiteral("61@19 61@19");
  QTest::newRow("invalid UTF-8 reads as Windows-1252")
      << QByteArray("\x80 \xe9\xc3") << QStringLiteral("10020ac@spare 20@20 e9@spare c3@spare");
  QTest::newRow("keys are never typed as text")
      << QByteArray("{Tab}") << QStringLiteral("7b@16S 54@spare 61@19 62@spare 7d@17S");
}

void X11KeystrokeTest::planTypesEveryCharacterLiterally() {
  QFETCH(QByteArray, text);
  QFETCH(QString, steps);
  QCOMPARE(Describe(platform::PlanTyping(
               std::string_view(text.constData(), static_cast<std::size_t>(text.size())), SmallLayout())),
           steps);
}

void X11KeystrokeTest::spareKeycodeIsAnEmptyOne() {
  platform::KeyboardMap map = SmallLayout();
  auto takeLastColumn = [&map](int keycode) {
    map.Keysyms[static_cast<std::size_t>(keycode - map.MinKeycode) * 4 + 3] = 0x41;
  };
  QCOMPARE(platform::FindSpareKeycode(map), 30);  // the highest of 8, 9 and 24 to 30
  // A keysym in any column, even the last, makes a keycode taken.
  for (int keycode = map.MinKeycode; keycode <= map.MaxKeycode; ++keycode) {
    if (keycode != 9) takeLastColumn(keycode);
  }
  QCOMPARE(platform::FindSpareKeycode(map), 9);
  takeLastColumn(9);
  QCOMPARE(platform::FindSpareKeycode(map), 0);
}

void X11KeystrokeTest::withoutX11ListingsAreRecorded() {
  QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
  QVERIFY(dynamic_cast<platform::RecordingKeystrokeSink*>(platform::CreateSystemKeystrokeSink().get()));
  testing::TempFolder dir;
  ui::StartOptions options;
  options.ProgramFolder = dir.Path();
  ui::MainWindow w(options);
  QVERIFY(dynamic_cast<platform::RecordingKeystrokeSink*>(&w.Keystrokes()));
}

QTEST_MAIN(X11KeystrokeTest)
#include "X11KeystrokeTest.moc"
