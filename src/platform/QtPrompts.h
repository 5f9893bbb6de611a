// Message boxes, questions, input boxes, file dialogs and the error window,
// shown with Qt on behalf of the domain.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "core/Prompts.h"

namespace teska::platform {

class QtPrompts : public core::Prompts {
 public:
  explicit QtPrompts(QWidget* parent = nullptr) : m_parent(parent) {}
  void SetParent(QWidget* parent) { m_parent = parent; }
  // Opens help at a topic; the error window's "&HELP" button calls it.
  void SetHelpHandler(std::function<void(int)> handler) { m_help = std::move(handler); }
  // Opens help at a topic through the handler, when there is one.
  void ShowHelp(int topic) const {
    if (m_help) m_help(topic);
  }

  core::Answer MessageBox(std::string_view text, std::string_view title, core::MsgButtons buttons,
                          core::MsgIcon icon) override;
  std::optional<std::string> InputBox(std::string_view prompt, std::string_view title,
                                      std::string_view def) override;
  std::optional<std::string> OpenFile(const core::FileDialogRequest& request) override;
  std::optional<std::string> SaveFile(const core::FileDialogRequest& request) override;
  void ErrorWindow(std::string_view text, int helpTopic) override;
  void SetBusy(bool busy) override;

  // The system's texts break lines with carriage returns; Qt wants newlines.
  static QString DisplayText(std::string_view text);
  // "Teska Files (*.tsk)|*.tsk|All (*.*)|*.*" -> "Teska Files (*.tsk);;All (*.*)"
  static QString QtFilter(std::string_view filter);

 private:
  QPointer<QWidget> m_parent;
  std::function<void(int)> m_help;
  int m_busyDepth = 0;
};

}  // namespace teska::platform
