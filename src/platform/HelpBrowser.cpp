/*
 * A top-level help window: a QTextBrowser with Contents, Back and Close buttons that looks up
 * topic files by name in a list of folders. ShowContents, ShowHelpOnHelp and ShowTopic all go
 * through Open. Open records the topic and whether its file was found, and shows a fallback page
 * when no folder has the file. When the window is not yet visible, Open also places it. When a
 * modal window is active, Open ties the help window to it so help can be read and closed while
 * that window waits.
 */
#include "platform/HelpBrowser.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

namespace teska::platform {

// Qt::Window makes this a separate window even when it has a parent. The browser searches the same
// folders, so relative links inside a topic page resolve against them.
HelpBrowser::HelpBrowser(QStringList folders, QWidget* parent)
    : QWidget(parent, Qt::Window), m_folders(std::move(folders)) {
  setObjectName(QStringLiteral("TeskaHelp"));
  setWindowTitle(QStringLiteral("TESKA Help"));
  m_browser = new QTextBrowser(this);
  m_browser->setOpenLinks(true);
  m_browser->setSearchPaths(m_folders);
  auto* contents = new QPushButton(QStringLiteral("&Contents"), this);
  auto* back = new QPushButton(QStringLiteral("&Back"), this);
  auto* closeButton = new QPushButton(QStringLiteral("&Close"), this);
  closeButton->setObjectName(QStringLiteral("Close"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(contents);
  buttons->addWidget(back);
  buttons->addStretch();
  buttons->addWidget(closeButton);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addWidget(m_browser);
  connect(contents, &QPushButton::clicked, this, &HelpBrowser::ShowContents);
  connect(back, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
  // Back is enabled only while the browser has history to go back to; it starts disabled because
  // nothing has been shown yet.
  connect(m_browser, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
  back->setEnabled(false);
  connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  // With WindowShortcut, Escape closes only while this window is the active one.
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, &QWidget::close);
  resize(640, 520);
}

void HelpBrowser::PlaceOver(const QWidget* owner) {
  QRect area;
  if (owner) {
    area = owner->frameGeometry();
  } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    area = screen->availableGeometry();
  }
  // With no owner and no primary screen, the area stays empty and the window keeps its position.
  if (area.isEmpty()) return;
  QRect r(QPoint(0, 0), frameGeometry().size());
  r.moveCenter(area.center());
  // Keep the title bar on the screen.
  if (const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen()) {
    const QRect avail = screen->availableGeometry();
    // Clamps the left edge into the range from avail.left to avail.right minus the width. The max
    // keeps the range valid when the window is wider than the screen, which pins it to the left
    // edge. Example: avail 0..1919, width 700, centred left -50 becomes 0.
    r.moveLeft(std::clamp(r.left(), avail.left(), std::max(avail.left(), avail.right() - r.width())));
    r.moveTop(std::clamp(r.top(), avail.top(), std::max(avail.top(), avail.bottom() - r.height())));
  }
  move(r.topLeft());
}

void HelpBrowser::ShowContents() { Open(QStringLiteral("contents.html"), kContentsTopic); }

void HelpBrowser::ShowHelpOnHelp() { Open(QStringLiteral("using-help.html"), kHelpOnHelpTopic); }

void HelpBrowser::ShowTopic(int topic) { Open(QString::number(topic) + QStringLiteral(".html"), topic); }

void HelpBrowser::Open(const QString& fileName, int topic) {
  m_topic = topic;
  m_found = false;
  // Folders are tried in their given order; the first one holding the file wins, and later folders
  // are not checked.
  for (const QString& folder : m_folders) {
    const QString path = QDir(folder).filePath(fileName);
    if (QFileInfo::exists(path)) {
      m_browser->setSource(QUrl::fromLocalFile(path));
      m_found = true;
      break;
    }
  }
  // The fallback page still links to contents.html, which the browser resolves through its search
  // paths.
  if (!m_found) {
    m_browser->setHtml(QStringLiteral("<h2>TESKA Help</h2><p>There is no help for topic %1.</p>"
                                      "<p>The help files are in the <i>help</i> folder beside the program; "
                                      "<a href=\"contents.html\">Contents</a> lists every topic.</p>")
                           .arg(topic));
  }
  // Help never holds the program: it is no modal window. Opened from one (the
  // error window's "&HELP"), it belongs to that window, so that it can be read
  // and closed while that window waits.
  QWidget* modal = QApplication::activeModalWidget();
  // Excluding this window keeps it from becoming its own transient parent.
  if (modal == this) modal = nullptr;
  if (!isVisible()) {
    // Placement happens only when the window is hidden, so an open window stays where the user
    // moved it. It centres over the modal window, else the active window, else the primary screen.
    QWidget* owner = modal ? modal : QApplication::activeWindow();
    if (owner == this) owner = nullptr;
    PlaceOver(owner ? owner->window() : nullptr);
  }
  if (modal) {
    // winId creates the native window, so windowHandle is not null before the first show.
    winId();
    QWindow* handle = windowHandle();
    QWindow* modalHandle = modal->window()->windowHandle();
    if (handle && modalHandle && handle->transientParent() != modalHandle) {
      // The blocking rules are looked at when a window is shown.
      hide();
      // As a transient child of the modal window, help is not blocked by it, so its buttons and
      // links stay usable.
      handle->setTransientParent(modalHandle);
    }
  }
  // raise and activateWindow bring an already visible window to the front for the new topic.
  show();
  raise();
  activateWindow();
}

}  // namespace teska::platform
