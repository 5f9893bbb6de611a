#include "ui/Application.h"

#include <QApplication>
#include <QMainWindow>

namespace teska::ui {

int RunApplication(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow w;
  w.show();
  return app.exec();
}

}  // namespace teska::ui
