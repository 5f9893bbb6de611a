#include "platform/X11KeystrokeSink.h"

#include <QGuiApplication>
#include <QString>
#include <algorithm>
#include <string>
#include <thread>

#include "core/Cp1252.h"
#include "platform/KeystrokeSink.h"

// Xlib defines macros such as None, Bool, Status and KeyPress: it comes after
// every other header, and none of its names leave this file.
#ifdef TESKA_HAVE_XTEST
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#endif

namespace teska::platform {
namespace {

constexpr std::uint32_t kNoSymbol = 0;

// The character at pos, advancing pos past it; a byte that starts no valid
// sequence stands for itself in Windows-1252.
char32_t NextCharacter(std::string_view text, std::size_t& pos) {
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  const auto lead = static_cast<unsigned char>(text[pos]);
  const std::size_t length = lead < 0x80             ? 1
                             : (lead & 0xE0) == 0xC0 ? 2
                             : (lead & 0xF0) == 0xE0 ? 3
                             : (lead & 0xF8) == 0xF0 ? 4
                                                     : 0;
  bool valid = length > 0 && pos + length <= text.size();
  char32_t c = length == 1   ? lead
               : length == 2 ? (lead & 0x1Fu)
               : length == 3 ? (lead & 0x0Fu)
                             : (lead & 0x07u);
  for (std::size_t i = 1; valid && i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + i]);
    valid = (next & 0xC0) == 0x80;
    c = (c << 6) | (next & 0x3Fu);
  }
  valid = valid && c >= kSmallest[length] && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
  if (valid) {
    pos += length;
    return c;
  }
  const std::string asCp1252 = core::Cp1252ToUtf8(text.substr(pos, 1));
  ++pos;
  std::size_t inner = 0;
  return NextCharacter(asCp1252, inner);
}

// The key that carries keysym on the first group: its plain level first, else
// its shifted level; Keycode 0 when no key does. Other groups and the AltGr
// levels are not used, since what they produce depends on the layout's options.
KeyStep PlanKeysym(std::uint32_t keysym, const KeyboardMap& map) {
  KeyStep step;
  step.Keysym = keysym;
  for (int keycode = map.MinKeycode; keycode <= map.MaxKeycode; ++keycode) {
    if (map.At(keycode, 0) == keysym) {
      step.Keycode = keycode;
      step.Shift = false;
      return step;
    }
    if (step.Keycode == 0 && map.At(keycode, 1) == keysym) {
      step.Keycode = keycode;
      step.Shift = true;
    }
  }
  return step;
}

}  // namespace

std::uint32_t KeyboardMap::At(int keycode, int column) const {
  if (keycode < MinKeycode || keycode > MaxKeycode || column < 0 || column >= KeysymsPerKeycode)
    return kNoSymbol;
  const auto index = static_cast<std::size_t>((keycode - MinKeycode) * KeysymsPerKeycode + column);
  return index < Keysyms.size() ? Keysyms[index] : kNoSymbol;
}

std::uint32_t KeysymForCharacter(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return kNoSymbol;
  if (c <= 0xFF) return c;  // Latin-1 keysyms are the code points themselves
  return 0x01000000u + c;
}

std::vector<KeyStep> PlanTyping(std::string_view text, const KeyboardMap& map) {
  std::vector<KeyStep> steps;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::uint32_t keysym = KeysymForCharacter(NextCharacter(text, pos));
    if (keysym != kNoSymbol) steps.push_back(PlanKeysym(keysym, map));
  }
  return steps;
}

int FindSpareKeycode(const KeyboardMap& map) {
  // From the top: the low keycodes are the ones real keyboards send.
  for (int keycode = map.MaxKeycode; keycode >= map.MinKeycode; --keycode) {
    bool empty = true;
    for (int column = 0; empty && column < map.KeysymsPerKeycode; ++column)
      empty = map.At(keycode, column) == kNoSymbol;
    if (empty) return keycode;
  }
  return 0;
}

std::unique_ptr<core::KeystrokeSink> CreateSystemKeystrokeSink() {
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    if (auto sink = X11KeystrokeSink::Open()) return sink;
  }
  return std::make_unique<RecordingKeystrokeSink>();
}

#ifdef TESKA_HAVE_XTEST

namespace {

// Xlib's default error handler ends the program; a refused request while
// typing must only cost that one character.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

KeyboardMap ReadKeyboardMap(Display* display) {
  KeyboardMap map;
  XDisplayKeycodes(display, &map.MinKeycode, &map.MaxKeycode);
  int perKeycode = 0;
  KeySym* keysyms = XGetKeyboardMapping(display, static_cast<KeyCode>(map.MinKeycode),
                                        map.MaxKeycode - map.MinKeycode + 1, &perKeycode);
  if (!keysyms) return map;
  map.KeysymsPerKeycode = perKeycode;
  const auto count = static_cast<std::size_t>((map.MaxKeycode - map.MinKeycode + 1) * perKeycode);
  map.Keysyms.reserve(count);
  for (std::size_t i = 0; i < count; ++i) map.Keysyms.push_back(static_cast<std::uint32_t>(keysyms[i]));
  XFree(keysyms);
  return map;
}

}  // namespace

struct X11KeystrokeSink::Connection {
  Display* Dpy = nullptr;
};

// For the length of one TypeText or PressKey: the keyboard as the program
// expects it. Modifier keys the user still holds (say Ctrl from the shortcut
// that started the listing) are released, since they would turn every
// character into a combination; they are not pressed again, as the user may
// have let go meanwhile. Caps Lock, a second layout and latched modifiers
// would change the characters, so they are put aside and locked again after.
class KeyboardSession {
 public:
  explicit KeyboardSession(Display* display)
      : m_display(display), m_previousHandler(XSetErrorHandler(IgnoreXError)) {
    ReleaseHeldModifiers();
    XkbStateRec state{};
    if (XkbGetState(m_display, XkbUseCoreKbd, &state) == Success) {
      if (state.latched_mods) XkbLatchModifiers(m_display, XkbUseCoreKbd, state.latched_mods, 0);
      if (state.locked_mods & LockMask) {
        m_capsLocked = true;
        XkbLockModifiers(m_display, XkbUseCoreKbd, LockMask, 0);
      }
      if (state.locked_group != 0) {
        m_lockedGroup = state.locked_group;
        XkbLockGroup(m_display, XkbUseCoreKbd, 0);
      }
    }
    XSync(m_display, False);
    Map = ReadKeyboardMap(m_display);
  }

  ~KeyboardSession() {
    XSync(m_display, False);
    if (m_capsLocked) XkbLockModifiers(m_display, XkbUseCoreKbd, LockMask, LockMask);
    if (m_lockedGroup != 0) XkbLockGroup(m_display, XkbUseCoreKbd, static_cast<unsigned>(m_lockedGroup));
    XSync(m_display, False);
    XSetErrorHandler(m_previousHandler);
  }

  KeyboardSession(const KeyboardSession&) = delete;
  KeyboardSession& operator=(const KeyboardSession&) = delete;

  KeyboardMap Map;

 private:
  void ReleaseHeldModifiers() {
    char pressed[32] = {};
    XQueryKeymap(m_display, pressed);
    XModifierKeymap* modifiers = XGetModifierMapping(m_display);
    if (!modifiers) return;
    for (int modifier = 0; modifier < 8; ++modifier) {
      if (modifier == LockMapIndex) continue;  // a locking key, handled by its state
      for (int i = 0; i < modifiers->max_keypermod; ++i) {
        const KeyCode keycode = modifiers->modifiermap[modifier * modifiers->max_keypermod + i];
        if (keycode != 0 && (pressed[keycode / 8] & (1 << (keycode % 8)))) {
          XTestFakeKeyEvent(m_display, keycode, False, CurrentTime);
        }
      }
    }
    XFreeModifiermap(modifiers);
  }

  Display* m_display;
  int (*m_previousHandler)(Display*, XErrorEvent*);
  bool m_capsLocked = false;
  int m_lockedGroup = 0;
};

namespace {

void Pause(std::chrono::milliseconds delay) {
  if (delay.count() > 0) std::this_thread::sleep_for(delay);
}

void Tap(Display* display, int keycode, bool shift, int shiftKeycode, std::chrono::milliseconds delay) {
  if (shift) XTestFakeKeyEvent(display, static_cast<unsigned>(shiftKeycode), True, CurrentTime);
  XTestFakeKeyEvent(display, static_cast<unsigned>(keycode), True, CurrentTime);
  XTestFakeKeyEvent(display, static_cast<unsigned>(keycode), False, CurrentTime);
  if (shift) XTestFakeKeyEvent(display, static_cast<unsigned>(shiftKeycode), False, CurrentTime);
  XSync(display, False);
  Pause(delay);
}

// Types one planned step. A keysym no key carries is bound to the spare
// keycode on both levels (so that no case rule of the layout applies), typed,
// and the keycode is emptied again. Receivers re-read the keyboard map when
// told it changed, so the empty map goes back only after a pause long enough
// for them to have read the new one.
void TypeStep(Display* display, const KeyboardMap& map, const KeyStep& step, std::chrono::milliseconds delay,
              bool withControl = false) {
  const int shiftKeycode = PlanKeysym(XK_Shift_L, map).Keycode;
  const int controlKeycode = PlanKeysym(XK_Control_L, map).Keycode;
  if (withControl && controlKeycode == 0) return;  // never the plain key in place of the combination
  if (withControl) XTestFakeKeyEvent(display, static_cast<unsigned>(controlKeycode), True, CurrentTime);
  if (!step.NeedsSpareKey() && (!step.Shift || shiftKeycode != 0)) {
    Tap(display, step.Keycode, step.Shift, shiftKeycode, delay);
  } else if (const int spare = FindSpareKeycode(map); spare != 0 && map.KeysymsPerKeycode >= 2) {
    std::vector<KeySym> bound(static_cast<std::size_t>(map.KeysymsPerKeycode), NoSymbol);
    bound[0] = bound[1] = step.Keysym;
    XChangeKeyboardMapping(display, spare, map.KeysymsPerKeycode, bound.data(), 1);
    XSync(display, False);
    Pause(std::max(delay, std::chrono::milliseconds(10)));
    Tap(display, spare, false, 0, std::max(delay, std::chrono::milliseconds(40)));
    std::fill(bound.begin(), bound.end(), NoSymbol);
    XChangeKeyboardMapping(display, spare, map.KeysymsPerKeycode, bound.data(), 1);
    XSync(display, False);
  }
  if (withControl) {
    XTestFakeKeyEvent(display, static_cast<unsigned>(controlKeycode), False, CurrentTime);
    XSync(display, False);
  }
}

}  // namespace

X11KeystrokeSink::X11KeystrokeSink(std::unique_ptr<Connection> connection) : m_x(std::move(connection)) {}

X11KeystrokeSink::~X11KeystrokeSink() {
  if (m_x && m_x->Dpy) XCloseDisplay(m_x->Dpy);
}

std::unique_ptr<X11KeystrokeSink> X11KeystrokeSink::Open() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
    XCloseDisplay(display);
    return nullptr;
  }
  auto connection = std::make_unique<Connection>();
  connection->Dpy = display;
  return std::unique_ptr<X11KeystrokeSink>(new X11KeystrokeSink(std::move(connection)));
}

void X11KeystrokeSink::TypeText(std::string_view text) {
  if (text.empty()) return;
  KeyboardSession session(m_x->Dpy);
  for (const KeyStep& step : PlanTyping(text, session.Map)) TypeStep(m_x->Dpy, session.Map, step, m_keyDelay);
}

void X11KeystrokeSink::PressKey(core::Key key) {
  KeyboardSession session(m_x->Dpy);
  const std::uint32_t keysym = key == core::Key::Tab ? XK_Tab : XK_Return;
  KeyStep step = PlanKeysym(keysym, session.Map);
  TypeStep(m_x->Dpy, session.Map, step, m_keyDelay, key == core::Key::CtrlEnter);
}

void X11KeystrokeSink::WaitUntilProcessed() {
  // The server has every key once XSync returns; the receiver gets a moment
  // to read them, as no X request can tell when another client has.
  XSync(m_x->Dpy, False);
  Pause(std::chrono::milliseconds(50));
}

#else  // no XTest in this build: Open() never succeeds, so the rest never runs.

struct X11KeystrokeSink::Connection {};

X11KeystrokeSink::X11KeystrokeSink(std::unique_ptr<Connection> connection) : m_x(std::move(connection)) {}
X11KeystrokeSink::~X11KeystrokeSink() = default;
std::unique_ptr<X11KeystrokeSink> X11KeystrokeSink::Open() { return nullptr; }
void X11KeystrokeSink::TypeText(std::string_view) {}
void X11KeystrokeSink::PressKey(core::Key) {}
void X11KeystrokeSink::WaitUntilProcessed() {}

#endif

}  // namespace teska::platform
