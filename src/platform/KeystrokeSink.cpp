/*
 * Records typed text and key presses as Steps, in order, and renders them two ways: a readable
 * form with braces escaped, and the plain characters a document would receive.
 */
#include "platform/KeystrokeSink.h"

namespace teska::platform {

void RecordingKeystrokeSink::TypeText(std::string_view text) {
  // Empty text adds no step; the Key field of a text step is unused.
  if (text.empty()) return;
  m_steps.push_back({false, core::Key::Enter, std::string(text)});
}

void RecordingKeystrokeSink::PressKey(core::Key key) { m_steps.push_back({true, key, {}}); }

std::string RecordingKeystrokeSink::Describe() const {
  std::string out;
  for (const Step& step : m_steps) {
    if (step.IsKey) {
      // Any key other than Tab or Enter is written as Ctrl+Enter.
      out += step.Key == core::Key::Tab ? "{Tab}" : step.Key == core::Key::Enter ? "{Enter}" : "{Ctrl+Enter}";
      continue;
    }
    for (char c : step.Text) {
      out += c;
      // For example, the text a{b becomes a{{b, so it can never read as a key name.
      if (c == '{' || c == '}') out += c;
    }
  }
  return out;
}

std::string RecordingKeystrokeSink::PlainText() const {
  std::string out;
  for (const Step& step : m_steps) {
    if (!step.IsKey) {
      out += step.Text;
    } else {
      out += step.Key == core::Key::Tab ? '\t' : step.Key == core::Key::Enter ? '\n' : '\f';
    }
  }
  return out;
}

}  // namespace teska::platform
