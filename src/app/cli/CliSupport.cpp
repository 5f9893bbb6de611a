/*
 * Implements the helpers that every command shares. CliPrompts records each message box it shows
 * and can answer the online-run question or a save dialog itself. The program folder is resolved
 * once per process. ReadFileHead reads a file's tag and version from its first five bytes, and
 * RefuseFile prints a JSON verdict and returns the bad-file exit code.
 */
#include "app/cli/CliSupport.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <ostream>

#include "app/cli/Json.h"
#include "core/ProgramFolder.h"

namespace teska::cli {

core::Answer CliPrompts::MessageBox(std::string_view text, std::string_view title, core::MsgButtons buttons,
                                    core::MsgIcon icon) {
  // Every text is recorded, whatever its buttons or answer.
  m_shown.emplace_back(text);
  const core::Answer answer = core::HeadlessPrompts::MessageBox(text, title, buttons, icon);
  // The base class still handles the box, so it is still written out. Its answer is replaced by
  // Yes only for this exact text with Yes/No buttons while GoOnline is set.
  if (GoOnline && buttons == core::MsgButtons::YesNo && text == "OK to execute online")
    return core::Answer::Yes;
  return answer;
}

std::optional<std::string> CliPrompts::SaveFile(const core::FileDialogRequest& request) {
  if (SaveAnswer) return SaveAnswer;
  return core::HeadlessPrompts::SaveFile(request);
}

std::string CliPrompts::LastShown(const std::string& fallback) const {
  return m_shown.empty() ? fallback : m_shown.back();
}

std::filesystem::path ProgramFolder() {
  // Resolved on the first call from the environment as it is then; later changes to the
  // environment are not seen.
  static const std::filesystem::path folder =
      teska::core::ResolveProgramFolder(teska::core::CurrentProgramFolderEnvironment());
  return folder;
}

std::optional<FileHead> ReadFileHead(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  // A file shorter than five bytes fails the read and yields nullopt.
  unsigned char head[5] = {};
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return std::nullopt;
  FileHead result;
  for (int i = 0; i < 3; ++i) result.Tag.push_back(static_cast<char>(std::toupper(head[i])));
  // Bytes 3 and 4 form a little-endian signed 16-bit word: 01 00 gives 1, FF FF gives -1.
  result.Version = static_cast<std::int16_t>(head[3] | (head[4] << 8));
  return result;
}

int RefuseFile(const std::string& message, const CommandOptions& options, std::ostream& out) {
  // Without --json nothing is written, because the message is already on stderr.
  if (options.Json) {
    Json document = Json::Object();
    document.Set("result", Json::String("not valid"));
    document.Set("message", Json::String(message));
    document.Write(out);
  }
  return kExitBadFile;
}

}  // namespace teska::cli
