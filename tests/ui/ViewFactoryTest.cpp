// The views of the window kinds, and the fallback for what has none.
#include "ui/ViewFactory.h"

#include <QLabel>
#include <QtTest>

using namespace teska;

class ViewFactoryTest : public QObject {
  Q_OBJECT

 private slots:
  void viewsAreMadeByKindWithTheFallbackForTheRest();
};

void ViewFactoryTest::viewsAreMadeByKindWithTheFallbackForTheRest() {
  ui::ViewFactory views;
  core::WindowModel robot(core::WindowKind::Robot);
  core::WindowModel cnc(core::WindowKind::Cnc);
  core::WindowModel shell(core::WindowKind::Subroutine);
  QVERIFY(!views.Create(robot));  // nothing registered, no fallback

  views.Register(core::WindowKind::Robot,
                 [](core::WindowModel&) { return new QLabel(QStringLiteral("robot")); });
  // A maker that cannot show the model it is handed (a plain shell, not an editor).
  views.Register(core::WindowKind::Subroutine, [](core::WindowModel&) -> QWidget* { return nullptr; });
  views.SetFallback([](core::WindowModel&) { return new QLabel(QStringLiteral("fallback")); });

  auto text = [&](core::WindowModel& model) {
    std::unique_ptr<QWidget> view(views.Create(model));
    auto* label = qobject_cast<QLabel*>(view.get());
    return label ? label->text() : QString();
  };
  QCOMPARE(text(robot), QStringLiteral("robot"));
  QCOMPARE(text(cnc), QStringLiteral("fallback"));
  QCOMPARE(text(shell), QStringLiteral("fallback"));
}

QTEST_MAIN(ViewFactoryTest)
#include "ViewFactoryTest.moc"
