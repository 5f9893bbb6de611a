/*
 * Keeps one table of accepted command words per window kind and delivers a command by setting the
 * window's Command text, calling RunCommand with the accepted spelling, then clearing the text.
 * AcceptedCommand looks a word up in AcceptedCommands, SendWindowCommand uses it, and
 * BroadcastResize sends "Resize" through SendWindowCommand to many windows at once.
 */
#include "core/WindowCommands.h"

#include <array>

namespace teska::core {
namespace {

using namespace std::string_view_literals;

constexpr std::array kCellDefinition = {"Save"sv, "Load"sv, "Print"sv, "WritePrint"sv, "Resize"sv};
// Spellings reach RunCommand exactly as listed, so "inverse" stays lower-case even when the sender
// wrote "Inverse".
constexpr std::array kRobot = {"Online"sv,     "Link"sv,   "InitTele"sv, "EndTele"sv, "NewPos"sv, "Print"sv,
                               "WritePrint"sv, "Send"sv,   "Copy"sv,     "inverse"sv, "Insert"sv, "Delete"sv,
                               "Clear"sv,      "Resize"sv, "Save"sv,     "Load"sv};
constexpr std::array kCnc = {"GetRem"sv, "Paste"sv,  "Append"sv, "Export"sv,    "Print"sv, "WritePrint"sv,
                             "Insert"sv, "Delete"sv, "Clear"sv,  "Resize"sv,    "CopyD"sv, "Copy"sv,
                             "GetD"sv,   "Get"sv,    "Save"sv,   "DummyLoad"sv, "Load"sv,  "LoadOld"sv};
constexpr std::array kSubroutine = {"Print"sv, "WritePrint"sv, "Copy"sv, "Insert"sv, "Delete"sv,
                                    "Clear"sv, "Resize"sv,     "Save"sv, "Load"sv};
constexpr std::array kStatus = {"Print"sv, "Resize"sv};
constexpr std::array kCncGraphics = {"Exe"sv};
constexpr std::array kService = {"InitLink"sv, "Link"sv};
constexpr std::array kResizeOnly = {"Resize"sv};

}  // namespace

std::span<const std::string_view> AcceptedCommands(WindowKind kind) {
  switch (kind) {
    case WindowKind::CellDefinition: return kCellDefinition;
    case WindowKind::Robot: return kRobot;
    case WindowKind::Cnc: return kCnc;
    case WindowKind::Subroutine: return kSubroutine;
    case WindowKind::Status: return kStatus;
    case WindowKind::CncGraphics: return kCncGraphics;
    case WindowKind::Service: return kService;
    case WindowKind::Trace:
    case WindowKind::CueCard:
    case WindowKind::RobotXyz:
    case WindowKind::Expander: return kResizeOnly;
    // Robot graphics windows fall through to the empty span and accept no word.
    case WindowKind::RobotGraphics: break;
  }
  return {};
}

std::string_view AcceptedCommand(WindowKind kind, std::string_view word) {
  for (std::string_view accepted : AcceptedCommands(kind)) {
    // The first listed word that matches is returned; the view points into the static table, not
    // into word.
    if (SameWord(accepted, word)) return accepted;
  }
  return {};
}

void SendWindowCommand(WindowModel& window, std::string_view word) {
  // Copy first: word may be the window's own command text.
  const std::string_view accepted = AcceptedCommand(window.Kind(), word);
  window.Command = std::string(word);
  // A word the kind does not accept still passes through Command and is cleared, without a call to
  // RunCommand.
  if (!accepted.empty()) window.RunCommand(accepted);
  window.Command.clear();
}

void BroadcastResize(bool startingUp, std::span<WindowModel* const> windows) {
  if (startingUp) return;
  for (WindowModel* w : windows) {
    // Null entries and windows not yet loaded are skipped.
    if (w && w->Loaded() && w->Kind() != WindowKind::RobotGraphics) SendWindowCommand(*w, "Resize");
  }
}

}  // namespace teska::core
