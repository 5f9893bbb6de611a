// Answers prompts from a script and fails the test on any prompt it was not
// told to expect: this is how every message text is checked.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/Prompts.h"

namespace teska::testing {

class ScriptedPrompts : public core::Prompts {
 public:
  struct Step {
    std::string Text;  // the message, prompt or dialog title expected
    core::Answer Reply = core::Answer::Ok;
    std::optional<std::string> Input;  // for input boxes and file dialogs; nullopt = cancel
    bool Prefix = false;               // the text only has to start with Text
  };

  // Expect a message box or question with exactly this text, answered with reply.
  ScriptedPrompts& Expect(std::string text, core::Answer reply = core::Answer::Ok) {
    m_steps.push_back({std::move(text), reply, std::nullopt});
    return *this;
  }
  // Expect a message whose text starts with text (a detail line may follow).
  ScriptedPrompts& ExpectStartingWith(std::string text, core::Answer reply = core::Answer::Ok) {
    m_steps.push_back({std::move(text), reply, std::nullopt, true});
    return *this;
  }
  // Expect an input box or file dialog (matched on prompt or title) answered with input.
  ScriptedPrompts& ExpectInput(std::string textOrTitle, std::optional<std::string> input) {
    m_steps.push_back({std::move(textOrTitle), core::Answer::Ok, std::move(input)});
    return *this;
  }

  bool Done() const { return m_steps.empty(); }
  // Called with every text as it is shown, before it is answered.
  std::function<void(std::string_view)> WhenShown;
  // Every text shown, in order (messages, prompts, error windows).
  const std::vector<std::string>& Shown() const { return m_shown; }
  std::vector<std::string> Titles() const { return m_titles; }

  core::Answer MessageBox(std::string_view text, std::string_view title, core::MsgButtons,
                          core::MsgIcon) override {
    m_titles.emplace_back(title);
    return Take(text).Reply;
  }
  std::optional<std::string> InputBox(std::string_view prompt, std::string_view, std::string_view) override {
    return Take(prompt).Input;
  }
  std::optional<std::string> OpenFile(const core::FileDialogRequest& r) override {
    return Take(r.Title).Input;
  }
  std::optional<std::string> SaveFile(const core::FileDialogRequest& r) override {
    LastSaveName = r.FileName;
    return Take(r.Title).Input;
  }
  // The name the last Save dialog opened with.
  std::string LastSaveName;
  void ErrorWindow(std::string_view text, int helpTopic) override {
    m_lastHelpTopic = helpTopic;
    Take(text);
  }
  int LastHelpTopic() const { return m_lastHelpTopic; }

 private:
  Step Take(std::string_view text) {
    m_shown.emplace_back(text);
    if (WhenShown) WhenShown(text);
    if (m_steps.empty()) {
      ADD_FAILURE() << "unexpected prompt: \"" << text << "\"";
      return {};
    }
    Step step = m_steps.front();
    m_steps.pop_front();
    if (step.Prefix) {
      EXPECT_EQ(std::string(text).rfind(step.Text, 0), 0u)
          << "prompt \"" << text << "\" does not start with \"" << step.Text << "\"";
    } else {
      EXPECT_EQ(step.Text, std::string(text)) << "prompt text differs";
    }
    return step;
  }

  std::deque<Step> m_steps;
  std::vector<std::string> m_shown;
  std::vector<std::string> m_titles;
  int m_lastHelpTopic = -1;
};

}  // namespace teska::testing
