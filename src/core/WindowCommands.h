// The window command channel: the one list of the command words each kind of
// window accepts, and the call by which one window asks another to run one.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "core/WindowModel.h"

namespace teska::core {

// The words a window of this kind accepts, spelt as the windows send them. A
// word stays listed while the window that carries it out is still a shell: it
// is then accepted and does nothing.
std::span<const std::string_view> AcceptedCommands(WindowKind kind);

// The accepted spelling of word for this kind (compared without case), or an
// empty view when the kind does not accept it.
std::string_view AcceptedCommand(WindowKind kind, std::string_view word);

// Sets the window's command text to word and runs the command before returning:
// the window's RunCommand gets the accepted spelling, a word the kind does not
// accept does nothing. The command text is empty again afterwards.
void SendWindowCommand(WindowModel& window, std::string_view word);

// "Resize" to every loaded window except the robot graphics windows, which draw
// their own pictures; nothing while the program is starting up (the first
// project load applies fonts and colours once).
void BroadcastResize(bool startingUp, std::span<WindowModel* const> windows);

}  // namespace teska::core
