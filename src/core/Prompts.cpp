#include "core/Prompts.h"

#include <ostream>
#include <string>

namespace teska::core {
namespace {

// The system's texts break lines with a bare carriage return, which a terminal
// takes as "back to the start of the line": print it as a line break, as the
// desktop's boxes show it.
std::string Lines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
    } else if (i + 1 >= text.size() || text[i + 1] != '\n') {
      out += '\n';
    }
  }
  return out;
}

}  // namespace

Answer HeadlessPrompts::MessageBox(std::string_view text, std::string_view title, MsgButtons buttons,
                                   MsgIcon /*icon*/) {
  *m_out << title << ": " << Lines(text) << '\n';
  switch (buttons) {
    case MsgButtons::Ok: return Answer::Ok;
    case MsgButtons::YesNo: return Answer::No;
    case MsgButtons::OkCancel:
    case MsgButtons::YesNoCancel:
    case MsgButtons::RetryCancel: return Answer::Cancel;
  }
  return Answer::Cancel;
}

std::optional<std::string> HeadlessPrompts::InputBox(std::string_view prompt, std::string_view title,
                                                     std::string_view /*def*/) {
  *m_out << title << ": " << prompt << " (cancelled)\n";
  return std::nullopt;
}

std::optional<std::string> HeadlessPrompts::OpenFile(const FileDialogRequest& request) {
  *m_out << request.Title << " (cancelled)\n";
  return std::nullopt;
}

std::optional<std::string> HeadlessPrompts::SaveFile(const FileDialogRequest& request) {
  *m_out << request.Title << " (cancelled)\n";
  return std::nullopt;
}

void HeadlessPrompts::ErrorWindow(std::string_view text, int helpTopic) {
  *m_out << "Teska Error: " << Lines(text) << " (help topic " << helpTopic << ")\n";
}

}  // namespace teska::core
