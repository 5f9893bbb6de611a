// Typed listings kept as the exact key sequence they would type (texts literal,
// only Tab, Enter and Ctrl+Enter as keys) for the caller to show, copy or check:
// the sink when no other program can receive keys (see X11KeystrokeSink.h).
#pragma once

#include <string>
#include <vector>

#include "core/KeystrokeSink.h"

namespace teska::platform {

class RecordingKeystrokeSink : public core::KeystrokeSink {
 public:
  struct Step {
    bool IsKey = false;
    core::Key Key = core::Key::Enter;
    std::string Text;  // the literal text when IsKey is false
  };

  void TypeText(std::string_view text) override;
  void PressKey(core::Key key) override;

  const std::vector<Step>& Steps() const { return m_steps; }
  void Clear() { m_steps.clear(); }
  // The sequence in a readable form: texts as they are, keys as {Tab},
  // {Enter}, {Ctrl+Enter}; a brace inside a text is doubled so that the two
  // can never be confused.
  std::string Describe() const;
  // What a word processor would hold after the keys: tabs and line breaks, a
  // form feed for Ctrl+Enter.
  std::string PlainText() const;

 private:
  std::vector<Step> m_steps;
};

}  // namespace teska::platform
