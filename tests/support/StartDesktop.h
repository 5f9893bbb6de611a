// The desktop's main window on a fresh program folder, shown and through its
// first activation, for the view tests.
#pragma once

#include <QStringList>
#include <QtTest>
#include <memory>

#include "support/TempFolder.h"
#include "ui/MainWindow.h"

namespace teska::testing {

// Null when the first activation did not finish in time. The menus are
// rebuilt on the next turn of the event loop, which this lets pass too.
inline std::unique_ptr<ui::MainWindow> StartDesktop(const TempFolder& folder, QStringList helpFolders = {},
                                                    core::CommandLine commandLine = {}) {
  ui::StartOptions options;
  options.ProgramFolder = folder.Path();
  options.CommandLine = std::move(commandLine);
  options.HelpFolders = std::move(helpFolders);
  auto w = std::make_unique<ui::MainWindow>(options);
  w->resize(1000, 700);
  w->show();
  if (!QTest::qWaitFor([&] { return w->FirstActivationDone(); }, 5000)) return nullptr;
  QTest::qWait(20);
  return w;
}

}  // namespace teska::testing
