// Typed listings into whatever window has the keyboard focus on an X11 display,
// through the XTest extension, and the choice of sink for the running display.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/KeystrokeSink.h"

namespace teska::platform {

// The part of the server's keyboard map that decides how a character is typed:
// KeysymsPerKeycode keysyms for every keycode from MinKeycode to MaxKeycode, as
// XGetKeyboardMapping returns them (0 is NoSymbol).
struct KeyboardMap {
  int MinKeycode = 8;
  int MaxKeycode = 255;
  int KeysymsPerKeycode = 0;
  std::vector<std::uint32_t> Keysyms;

  std::uint32_t At(int keycode, int column) const;
};

// How one character is typed: its keycode on the first or the shifted level of
// the first group, or - when no key carries it there - bound for a moment to a
// spare keycode (Keycode 0 in the plan; the sink picks the spare keycode).
struct KeyStep {
  std::uint32_t Keysym = 0;
  int Keycode = 0;
  bool Shift = false;
  bool NeedsSpareKey() const { return Keycode == 0; }
};

// The keysym X gives a Unicode character; 0 for control characters, which have
// no literal form (tabs and line breaks come only from PressKey).
std::uint32_t KeysymForCharacter(char32_t c);

// The steps that type text character by character. Invalid UTF-8 bytes are taken
// as Windows-1252 characters, as everywhere else in the program.
std::vector<KeyStep> PlanTyping(std::string_view text, const KeyboardMap& map);

// A keycode that carries no keysym at all, free to be bound for a moment; 0 when
// the map has none.
int FindSpareKeycode(const KeyboardMap& map);

// Types into the focused window of the X display named by $DISPLAY. Every key
// goes through the server as if typed on the keyboard, so the receiving program
// sees ordinary key events; modifiers the user still holds and a locked Caps
// Lock or second layout are put aside while typing, so a text can never turn
// into a key combination.
class X11KeystrokeSink : public core::KeystrokeSink {
 public:
  // Null when there is no X display or it lacks the XTest extension.
  static std::unique_ptr<X11KeystrokeSink> Open();
  ~X11KeystrokeSink() override;
  X11KeystrokeSink(const X11KeystrokeSink&) = delete;
  X11KeystrokeSink& operator=(const X11KeystrokeSink&) = delete;

  void TypeText(std::string_view text) override;
  void PressKey(core::Key key) override;
  void WaitUntilProcessed() override;

  // Pause after every key so that a slow receiver keeps up.
  void SetKeyDelay(std::chrono::milliseconds delay) { m_keyDelay = delay; }

 private:
  struct Connection;
  explicit X11KeystrokeSink(std::unique_ptr<Connection> connection);

  std::unique_ptr<Connection> m_x;
  std::chrono::milliseconds m_keyDelay{4};
};

// The sink for typed listings in this session: the X11 sink on an X11 display
// with XTest; otherwise a RecordingKeystrokeSink, because the offscreen platform
// has no other programs to type into and Wayland lets no client send keys to
// another one.
std::unique_ptr<core::KeystrokeSink> CreateSystemKeystrokeSink();

}  // namespace teska::platform
