// What the commands of teska-cli share: the exit codes scripts rely on, the
// message boxes of a headless run, the program folder and a look at a file's
// tag.
#pragma once

#include <array>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/Prompts.h"

namespace teska::cli {

// The same for every command.
inline constexpr int kExitDone = 0;     // done, warnings included
inline constexpr int kExitFailed = 1;   // the program check or the run failed
inline constexpr int kExitUsage = 2;    // the command line is wrong
inline constexpr int kExitBadFile = 3;  // a file cannot be read, is not valid, is
                                        // not the kind needed, or cannot be written

struct CommandOptions {
  // One JSON document on stdout; every message the run shows goes to stderr.
  bool Json = false;
  // run: online against the simulated cell (--cell simulated).
  bool SimulatedCell = false;
  // export, compile: the file to write (-o).
  std::optional<std::string> Output;
  // compile: the drawing copy of a mill program (--draw).
  bool Draw = false;
  // compile: the lathe's tool offsets (--lathe-calib T1X,...,T4Z).
  std::optional<std::array<int, 8>> LatheCalibration;
  // robot: the Cartesian poses of a position program's lines (--xyz).
  bool Xyz = false;
  // listing: the heading's time, "HH:MM DD/MM/YY" (--time).
  std::optional<std::string> Time;
  // run: the status link on, to the broker at host and port (--link HOST:PORT).
  std::optional<std::pair<std::string, int>> Link;
  // run: stop before these lines (--break SUB:LINE), print the watched values
  // (--watch NAME) and go on.
  std::vector<std::pair<std::string, int>> Breaks;
  std::vector<std::string> Watches;
};

// Message boxes written to a stream as "title: text" and kept, so that a
// command can report what the load showed. A file dialog for saving answers
// with SaveAnswer when one is set.
class CliPrompts : public core::HeadlessPrompts {
 public:
  explicit CliPrompts(std::ostream& out) : core::HeadlessPrompts(out) {}
  core::Answer MessageBox(std::string_view text, std::string_view title, core::MsgButtons buttons,
                          core::MsgIcon icon) override;
  std::optional<std::string> SaveFile(const core::FileDialogRequest& request) override;

  const std::vector<std::string>& Shown() const { return m_shown; }
  void ClearShown() { m_shown.clear(); }
  // The last message shown, or the fallback.
  std::string LastShown(const std::string& fallback) const;
  std::optional<std::string> SaveAnswer;
  // Answers "OK to execute online" with Yes (a run against the simulated cell).
  bool GoOnline = false;

 private:
  std::vector<std::string> m_shown;
};

// The program folder: where teska.ini is (TESKA_HOME, the build tree beside
// this program, or the user's folder of an installed program).
std::filesystem::path ProgramFolder();

// The tag (upper case: "TSK", "COR", ...) and version a file starts with;
// nullopt when it is not a regular file or is shorter than that.
struct FileHead {
  std::string Tag;
  int Version = 0;
};
std::optional<FileHead> ReadFileHead(const std::string& path);

// The refusal of a file, whose message the prompts showed already: with JSON,
// the document {"result": "not valid", "message": ...}. Returns kExitBadFile.
int RefuseFile(const std::string& message, const CommandOptions& options, std::ostream& out);

}  // namespace teska::cli
