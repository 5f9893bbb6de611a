// Answers the modal message boxes and dialogs a Qt test opens, from a script:
// each expected window is matched by its text (or title) and closed with the
// button whose text is given. Texts seen are kept for the test to check.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <deque>

namespace teska::testing {

class ModalAnswers : public QObject {
 public:
  ModalAnswers() {
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &ModalAnswers::Look);
    m_timer.start();
  }

  // The next modal window shows text (in a label or as its title); press the
  // button captioned button ("&Yes", "OK", ...) or so named (its object name).
  ModalAnswers& Expect(QString text, QString button) {
    m_steps.push_back({std::move(text), std::move(button)});
    return *this;
  }
  bool Done() const { return m_steps.empty(); }
  const QStringList& Seen() const { return m_seen; }
  // Leave modal windows alone while the test itself looks at them.
  void Pause(bool paused) { m_paused = paused; }

 private:
  struct Step {
    QString Text, Button;
  };
  static QString TextOf(QWidget* w) {
    if (auto* box = qobject_cast<QMessageBox*>(w)) return box->text();
    QStringList texts;
    for (auto* label : w->findChildren<QLabel*>()) texts << label->text();
    return texts.join(QLatin1Char('\n'));
  }
  void Look() {
    if (m_paused) return;
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || m_steps.empty()) return;
    const QString text = TextOf(modal);
    const Step step = m_steps.front();
    if (!text.contains(step.Text) && !modal->windowTitle().contains(step.Text)) return;
    m_steps.pop_front();
    m_seen << text;
    for (auto* button : modal->findChildren<QAbstractButton*>()) {
      if (button->text().remove(QLatin1Char('&')) == QString(step.Button).remove(QLatin1Char('&')) ||
          button->objectName() == step.Button) {
        // Queued: a click that opens a window of its own would otherwise run
        // its event loop inside this timer's call, where the timer cannot
        // fire again to answer it.
        QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
        return;
      }
    }
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    } else {
      modal->close();
    }
  }

  QTimer m_timer;
  std::deque<Step> m_steps;
  QStringList m_seen;
  bool m_paused = false;
};

}  // namespace teska::testing
