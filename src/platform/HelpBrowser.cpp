#include "platform/HelpBrowser.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace teska::platform {

HelpBrowser::HelpBrowser(QStringList folders, QWidget* parent)
    : QWidget(parent, Qt::Window), m_folders(std::move(folders)) {
  setObjectName(QStringLiteral("TeskaHelp"));
  setWindowTitle(QStringLiteral("TESKA Help"));
  m_browser = new QTextBrowser(this);
  m_browser->setOpenLinks(true);
  m_browser->setSearchPaths(m_folders);
  auto* contents = new QPushButton(QStringLiteral("&Contents"), this);
  auto* back = new QPushButton(QStringLiteral("&Back"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(contents);
  buttons->addWidget(back);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addWidget(m_browser);
  connect(contents, &QPushButton::clicked, this, &HelpBrowser::ShowContents);
  connect(back, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
  connect(m_browser, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
  back->setEnabled(false);
  resize(640, 520);
}

void HelpBrowser::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (windowModality() != Qt::NonModal) setWindowModality(Qt::NonModal);
}

void HelpBrowser::ShowContents() { Open(QStringLiteral("contents.html"), kContentsTopic); }

void HelpBrowser::ShowHelpOnHelp() { Open(QStringLiteral("using-help.html"), kHelpOnHelpTopic); }

void HelpBrowser::ShowTopic(int topic) { Open(QString::number(topic) + QStringLiteral(".html"), topic); }

void HelpBrowser::Open(const QString& fileName, int topic) {
  m_topic = topic;
  m_found = false;
  for (const QString& folder : m_folders) {
    const QString path = QDir(folder).filePath(fileName);
    if (QFileInfo::exists(path)) {
      m_browser->setSource(QUrl::fromLocalFile(path));
      m_found = true;
      break;
    }
  }
  if (!m_found) {
    m_browser->setHtml(QStringLiteral("<h2>TESKA Help</h2><p>There is no help for topic %1.</p>"
                                      "<p>The help files are in the <i>help</i> folder beside the program; "
                                      "<a href=\"contents.html\">Contents</a> lists every topic.</p>")
                           .arg(topic));
  }
  // Opened from a modal window (the error window's "&HELP"), help must be modal
  // itself, or that window would keep it from being read.
  const bool underModal = QApplication::activeModalWidget() && QApplication::activeModalWidget() != this;
  if (underModal && windowModality() == Qt::NonModal) {
    hide();
    setWindowModality(Qt::ApplicationModal);
  }
  show();
  raise();
  activateWindow();
}

}  // namespace teska::platform
