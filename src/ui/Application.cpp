#include "ui/Application.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QSessionManager>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <memory>

#include "core/Settings.h"
#include "platform/ProgramFolder.h"
#include "platform/QtText.h"
#include "platform/SingleInstance.h"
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
