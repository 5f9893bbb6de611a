// Everything the domain asks of the user: message boxes, questions, input
// boxes, file dialogs and the error window. The desktop answers through Qt
// dialogs, the tests from a script, teska-cli from its defaults.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace teska::core {

enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class MsgIcon { None, Information, Exclamation, Critical, Question };
enum class Answer { Ok, Cancel, Yes, No, Retry };

struct FileDialogRequest {
  std::string Title;
  std::string Filter;      // "Teska Files (*.tsk)|*.tsk" style, pairs separated by '|'
  std::string DefaultExt;  // without the dot
  std::string InitialDir;
  std::string FileName;
};

class Prompts {
 public:
  virtual ~Prompts() = default;

  virtual Answer MessageBox(std::string_view text, std::string_view title, MsgButtons buttons,
                            MsgIcon icon) = 0;
  // nullopt when the user cancels.
  virtual std::optional<std::string> InputBox(std::string_view prompt, std::string_view title,
                                              std::string_view def) = 0;
  virtual std::optional<std::string> OpenFile(const FileDialogRequest& request) = 0;
  virtual std::optional<std::string> SaveFile(const FileDialogRequest& request) = 0;
  // The modal error window ("Teska Error") with its help button opening topic helpTopic.
  virtual void ErrorWindow(std::string_view text, int helpTopic) = 0;
  // The hourglass pointer during long work.
  virtual void SetBusy(bool /*busy*/) {}

  // Shorthand for a plain message with an OK button.
  void Message(std::string_view text, std::string_view title = "TESKA", MsgIcon icon = MsgIcon::None) {
    MessageBox(text, title, MsgButtons::Ok, icon);
  }
};

// Answers every prompt with its default (OK, No, Cancel) and writes the texts to
// a stream; used by teska-cli.
class HeadlessPrompts : public Prompts {
 public:
  explicit HeadlessPrompts(std::ostream& out) : m_out(&out) {}
  Answer MessageBox(std::string_view text, std::string_view title, MsgButtons buttons, MsgIcon icon) override;
  std::optional<std::string> InputBox(std::string_view prompt, std::string_view title,
                                      std::string_view def) override;
  std::optional<std::string> OpenFile(const FileDialogRequest& request) override;
  std::optional<std::string> SaveFile(const FileDialogRequest& request) override;
  void ErrorWindow(std::string_view text, int helpTopic) override;

 private:
  std::ostream* m_out;
};

}  // namespace teska::core
