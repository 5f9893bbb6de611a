#include "ui/Application.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSessionManager>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <memory>

#include "core/Settings.h"
#include "platform/ProgramFolder.h"
#include "platform/QtText.h"
#include "platform/SingleInstance.h"
#include "session/Autosave.h"
#include "ui/ErrorGuard.h"
#include "ui/MainWindow.h"

namespace teska::ui {

using platform::Q;

namespace {

// How often screenshot mode looks for a modal box, and how long a box is left
// to paint before the picture is taken.
constexpr int kBoxWatchMs = 100;
constexpr int kBoxSettleMs = 400;

struct Arguments {
  std::vector<std::string> Rest;  // handed to the start-up command-line rule
  QString ScreenshotFile;         // --screenshot FILE [PROJECT]
  bool Run = false;               // --run: start the TESKA program once the project is open
};

// The main window with every other visible top-level window (dialogs, the
// execution window) painted over it where it stands.
QPixmap GrabScreen(QWidget& main) {
  QPixmap picture = main.grab();
  QPainter painter(&picture);
  const QPoint origin = main.geometry().topLeft();
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w == &main || !w->isVisible() || w->isMinimized()) continue;
    painter.drawPixmap(w->geometry().topLeft() - origin, w->grab());
  }
  return picture;
}

// TESKA_TEST_SCRIPT names a file of steps through which the desktop's own
// end-to-end tests (the recovery copy after a kill) drive the program as a
// user would: one step a line, each done once it can be, in order:
//   autosave SECONDS     unsaved changes wait SECONDS for their recovery copy
//   activate CAPTION     the child window so captioned becomes the active one
//   menu MENU/ITEM       the item of the menu bar is chosen (captions without "&")
//   answer BUTTON TEXT   the modal box showing TEXT is answered with BUTTON
//   close                the main window is closed, as by the user
// Each step done, and the text of each box, goes to standard output after
// "teska-test: ". Without the variable none of this exists.
class ScriptedSteps : public QObject {
 public:
  ScriptedSteps(MainWindow& window, QStringList steps) : QObject(&window), m_window(window) {
    for (const QString& line : steps) {
      if (!line.trimmed().isEmpty()) m_steps << line.trimmed();
    }
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, &ScriptedSteps::Look);
    m_timer.start();
  }

 private:
  static QString Plain(QString caption) { return caption.remove(QLatin1Char('&')); }
  static QString TextOf(QWidget* w) {
    if (auto* box = qobject_cast<QMessageBox*>(w)) return box->text();
    QStringList texts;
    for (auto* label : w->findChildren<QLabel*>()) texts << label->text();
    return texts.join(QLatin1Char(' '));
  }
  static void Say(const QString& text) {
    std::printf("teska-test: %s\n", text.toLocal8Bit().constData());
    std::fflush(stdout);
  }
  void Done() { Say(m_steps.takeFirst()); }

  void Look() {
    if (m_steps.isEmpty()) return;
    const QString step = m_steps.front();
    const QString word = step.section(QLatin1Char(' '), 0, 0);
    const QString rest = step.section(QLatin1Char(' '), 1).trimmed();
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != m_lastBox.data()) {
      m_lastBox = modal;
      Say(QStringLiteral("box ") + TextOf(modal));
    }
    if (word == QLatin1String("answer")) {
      const QString button = rest.section(QLatin1Char(' '), 0, 0);
      const QString text = rest.section(QLatin1Char(' '), 1).trimmed();
      if (!modal || !TextOf(modal).contains(text)) return;
      for (auto* b : modal->findChildren<QAbstractButton*>()) {
        if (Plain(b->text()) != Plain(button)) continue;
        Done();
        // Queued: the box's answer may open a box of its own, whose event
        // loop must not run inside this timer's call.
        QMetaObject::invokeMethod(b, &QAbstractButton::click, Qt::QueuedConnection);
        return;
      }
      return;
    }
    if (word == QLatin1String("autosave")) {
      m_window.Session().Recovery().SetPeriodMs(static_cast<std::int64_t>(rest.toDouble() * 1000));
      Done();
      return;
    }
    // The other steps act on the window as it stands once it has started.
    if (modal || !m_window.FirstActivationDone()) return;
    if (word == QLatin1String("activate")) {
      auto* mdi = m_window.findChild<QMdiArea*>();
      for (QMdiSubWindow* sub : mdi ? mdi->subWindowList() : QList<QMdiSubWindow*>{}) {
        if (Plain(sub->windowTitle()) != rest) continue;
        mdi->setActiveSubWindow(sub);
        Done();
        return;
      }
    } else if (word == QLatin1String("menu")) {
      const QString menuCaption = rest.section(QLatin1Char('/'), 0, 0);
      const QString item = rest.section(QLatin1Char('/'), 1);
      for (QAction* top : m_window.menuBar()->actions()) {
        if (!top->menu() || !top->isVisible() || Plain(top->text()) != menuCaption) continue;
        for (QAction* action : top->menu()->actions()) {
          if (Plain(action->text()) != item || !action->isVisible() || !action->isEnabled()) continue;
          Done();
          QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
          return;
        }
      }
    } else if (word == QLatin1String("close")) {
      Done();
      QMetaObject::invokeMethod(&m_window, &QWidget::close, Qt::QueuedConnection);
    } else {
      Say(QStringLiteral("unknown step ") + step);
      m_steps.clear();
    }
  }

  MainWindow& m_window;
  QStringList m_steps;
  QTimer m_timer;
  QPointer<QWidget> m_lastBox;
};

Arguments SplitArguments(const QStringList& args) {
  Arguments out;
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--screenshot") && i + 1 < args.size()) {
      out.ScreenshotFile = args[++i];
      continue;
    }
    if (args[i] == QLatin1String("--run")) {
      out.Run = true;
      continue;
    }
    out.Rest.push_back(args[i].toStdString());
  }
  return out;
}

}  // namespace

int RunApplication(int argc, char** argv) {
  GuardedApplication app(argc, argv);
  // The toolkit takes the user's locale for the C library too; numbers in
  // programs and files always use "." whatever the desktop's language.
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setApplicationName(QStringLiteral("TESKA"));
  const Arguments args = SplitArguments(QApplication::arguments());

  StartOptions options;
  options.ProgramFolder = platform::ProgramFolder();
  options.CommandLine = core::ParseCommandLine(args.Rest);
  // A file named relative to where the program was started, before the program
  // folder becomes the current folder.
  if (!options.CommandLine.FileToOpen.empty()) {
    options.CommandLine.FileToOpen =
        QFileInfo(Q(options.CommandLine.FileToOpen)).absoluteFilePath().toStdString();
  }
  options.AskForFileAtStart = args.ScreenshotFile.isEmpty();
  QDir::setCurrent(Q(options.ProgramFolder.string()));

  platform::SingleInstance instance(Q(options.ProgramFolder.string()));
  if (!instance.Acquire()) {
    QMessageBox::critical(nullptr, QStringLiteral("TESKA"), QStringLiteral("TESKA may only be run once"));
    return 1;
  }

  MainWindow window(options);
  // A close asked for by the session ending is refused while TESKA runs.
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, [&window](QSessionManager& manager) {
    if (manager.allowsInteraction()) {
      window.Prompts().Message("TESKA is still active");
      manager.release();
    }
    manager.cancel();
  });

  const QByteArray script = qgetenv("TESKA_TEST_SCRIPT");
  if (!script.isEmpty()) {
    QFile steps(QString::fromLocal8Bit(script));
    if (!steps.open(QIODevice::ReadOnly | QIODevice::Text)) {
      std::fprintf(stderr, "teska: cannot read %s\n", script.constData());
      return 1;
    }
    new ScriptedSteps(window, QString::fromUtf8(steps.readAll()).split(QLatin1Char('\n')));
  }

  if (args.Run) {
    QObject::connect(&window, &MainWindow::Activated, &window,
                     [&window] { QTimer::singleShot(0, &window, [&window] { window.StartRun(false); }); });
  }
  if (!args.ScreenshotFile.isEmpty()) {
    const QString file = args.ScreenshotFile;
    auto taken = std::make_shared<bool>(false);
    // Takes the picture once and ends the program. With a box up the program
    // only leaves its event loops: the box and every later one return at once,
    // and closing the window (which may ask questions) is left out.
    auto take = [&window, file, taken] {
      if (*taken) return;
      *taken = true;
      const bool ok = GrabScreen(window).save(file, "PNG");
      if (!ok) std::fprintf(stderr, "teska: could not write %s\n", file.toLocal8Bit().constData());
      if (!QApplication::activeModalWidget()) window.close();
      QApplication::exit(ok ? 0 : 1);
    };
    // A running program gets a few seconds to show its progress.
    const int settleMs = args.Run ? 3000 : 400;
    QObject::connect(&window, &MainWindow::Activated, &window, [&window, take, settleMs] {
      // Let the children settle and paint before the picture is taken.
      QTimer::singleShot(settleMs, &window, take);
    });
    // A modal box (start-up messages, a file that is not valid, a run's
    // message) would wait for a person: once it has been up for a moment it
    // goes into the picture instead.
    auto* watch = new QTimer(&window);
    watch->setInterval(kBoxWatchMs);
    QObject::connect(watch, &QTimer::timeout, &window, [take, boxUpFor = 0]() mutable {
      boxUpFor = QApplication::activeModalWidget() ? boxUpFor + kBoxWatchMs : 0;
      if (boxUpFor >= kBoxSettleMs) take();
    });
    watch->start();
  }

  window.show();
  return app.exec();
}

}  // namespace teska::ui
