// Simulated keystrokes into the active program (a listing typed into a word
// processor). Texts are always typed as literal characters, so nothing a
// program text contains can act as a key; the only keys are the ones below.
#pragma once

#include <string_view>

namespace teska::core {

enum class Key { Tab, Enter, CtrlEnter };

class KeystrokeSink {
 public:
  virtual ~KeystrokeSink() = default;
  // Types every character of text literally.
  virtual void TypeText(std::string_view text) = 0;
  virtual void PressKey(Key key) = 0;
  // Returns when the receiving program has processed the keys sent so far.
  virtual void WaitUntilProcessed() {}
};

}  // namespace teska::core
