// The program's own help: a window over the help topics shipped beside the
// program (help/contents.html, help/using-help.html, help/<number>.html). It is
// never modal, and closes with Escape or its Close button.
#pragma once

#include <QStringList>
#include <QWidget>

#include "core/HelpViewer.h"

class QTextBrowser;

namespace teska::platform {

class HelpBrowser : public QWidget, public core::HelpViewer {
  Q_OBJECT

 public:
  static constexpr int kContentsTopic = -1;
  static constexpr int kHelpOnHelpTopic = -2;

  // folders: where to look for the topic files, first match wins.
  explicit HelpBrowser(QStringList folders, QWidget* parent = nullptr);

  // core::HelpViewer
  void ShowContents() override;
  void ShowHelpOnHelp() override;
  void ShowTopic(int topic) override;

  // The topic shown last (kContentsTopic, kHelpOnHelpTopic or its number), and
  // whether its file was found.
  int CurrentTopic() const { return m_topic; }
  bool TopicFound() const { return m_found; }
  QTextBrowser* Browser() const { return m_browser; }

 private:
  void Open(const QString& fileName, int topic);
  // Centres the window over owner (the screen when null), on the screen.
  void PlaceOver(const QWidget* owner);

  QStringList m_folders;
  QTextBrowser* m_browser;
  int m_topic = kContentsTopic;
  bool m_found = false;
};

}  // namespace teska::platform
