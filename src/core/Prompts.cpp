#include "core/Prompts.h"

#include <ostream>

namespace teska::core {

Answer HeadlessPrompts::MessageBox(std::string_view text, std::string_view title, MsgButtons buttons,
                                   MsgIcon /*icon*/) {
  *m_out << title << ": " << text << '\n';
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
  *m_out << "Teska Error: " << text << " (help topic " << helpTopic << ")\n";
}

}  // namespace teska::core
