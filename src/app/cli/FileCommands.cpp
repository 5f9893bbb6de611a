/*
 * Loads a project or device file into a workcell that exists only for the command, then either
 * describes what it holds as one JSON document or saves it again. DescribeFileJson walks the
 * cell's devices, sub-devices and subroutines. Each subroutine line goes through Lines, which
 * calls RenderedAfresh to run the statement entry dialog's checks under QuietPrompts, so no window
 * opens. SaveFileAs picks its save routine from the tag in the file's head. Both functions read
 * the head and the whole file, and refuse the file when either read fails.
 */
#include "app/cli/FileCommands.h"

#include <filesystem>
#include <optional>
#include <ostream>

#include "app/cli/Json.h"
#include "cell/ProjectFiles.h"
#include "core/Settings.h"
#include "core/Workcell.h"
#include "language/StatementEntry.h"
#include "language/StatementTable.h"
#include "language/SubroutineEditor.h"
#include "session/DomainWindows.h"

namespace teska::cli {

namespace {

Json Number(long long value) { return Json::Number(value); }

// Drops trailing spaces only; tabs stay. When text is all spaces, find_last_not_of gives npos and
// npos + 1 wraps to 0, so "   " becomes "".
std::string TrimEnd(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Shows nothing and answers every prompt with its default.
class QuietPrompts : public core::Prompts {
 public:
  // MessageBox answers Cancel and the input box and both file dialogs answer nothing, so the entry
  // dialog's checks run without waiting on anyone; ErrorWindow drops its message.
  core::Answer MessageBox(std::string_view, std::string_view, core::MsgButtons, core::MsgIcon) override {
    return core::Answer::Cancel;
  }
  std::optional<std::string> InputBox(std::string_view, std::string_view, std::string_view) override {
    return std::nullopt;
  }
  std::optional<std::string> OpenFile(const core::FileDialogRequest&) override { return std::nullopt; }
  std::optional<std::string> SaveFile(const core::FileDialogRequest&) override { return std::nullopt; }
  void ErrorWindow(std::string_view, int) override {}
};

// The line's text as the entry dialog renders it from its fields today (device
// names as the cell has them now); the stored text when the fields no longer
// pass the dialog's checks.
std::string RenderedAfresh(const core::Workcell& cell, const std::string& path,
                           const language::StatementLine& line) {
  // Statement numbers at or below 0, or at or past kStatementCount, have no entry dialog to render
  // them, so the stored text stands.
  if (line.Statement <= 0 || line.Statement >= language::kStatementCount) return line.Text;
  language::StatementEntry entry(cell, language::StmtOf(line), &line);
  entry.CurrentFolder = std::filesystem::path(path).parent_path();
  entry.Ranges = language::DefaultRanges(cell);
  QuietPrompts quiet;
  // Accept runs the dialog's checks with QuietPrompts, and Text() is used only when they pass, so
  // a line whose fields no longer check keeps its stored text instead of failing the description.
  return entry.Accept(quiet) ? entry.Text() : line.Text;
}

// Each line becomes an object holding its label, its statement number, its text rendered afresh
// with trailing spaces dropped, and its five raw fields; every line builds its own entry dialog.
Json Lines(const core::Workcell& cell, const std::string& path,
           const std::vector<language::StatementLine>& lines) {
  std::size_t count = lines.size();
  // The empty row at the end is where the next statement goes, not a line.
  if (count > 0 && lines[count - 1].Statement == 0 && lines[count - 1].Label.empty()) --count;
  Json result = Json::Array();
  for (std::size_t i = 0; i < count; ++i) {
    const language::StatementLine& line = lines[i];
    Json fields = Json::Array();
    // Fields are numbered from 1, so index 0 of the array holds Field(1).
    for (int n = 1; n <= 5; ++n) fields.Add(Json::String(line.Field(n)));
    Json item = Json::Object();
    item.Set("label", Json::String(line.Label));
    item.Set("statement", Number(line.Statement));
    item.Set("text", Json::String(TrimEnd(RenderedAfresh(cell, path, line))));
    item.Set("fields", std::move(fields));
    result.Add(std::move(item));
  }
  return result;
}

}  // namespace

// The whole file is read before the head is checked, so the load's messages reach prompts. A
// failure refuses the file in JSON form, with the message taken from prompts.LastShown, which is
// given "File PATH not valid".
int DescribeFileJson(const std::string& path, std::ostream& out, std::ostream& err) {
  CommandOptions options;
  options.Json = true;
  CliPrompts prompts(err);
  core::Workcell cell({.prompts = &prompts}, session::DomainWindowFactory());
  cell::ProjectFiles files(cell);
  const auto head = ReadFileHead(path);
  if (!files.ReadFile(path) || !head) {
    return RefuseFile(prompts.LastShown("File " + path + " not valid"), options, out);
  }

  Json devices = Json::Array();
  // index is the entry's position in cell.Devices, so skipped free entries leave gaps: entries 0
  // and 2 when entry 1 is free.
  for (std::size_t e = 0; e < cell.Devices.size(); ++e) {
    const core::DeviceEntry& d = cell.Devices[e];
    if (d.Kind == core::kind::kFree) continue;
    Json item = Json::Object();
    item.Set("index", Number(static_cast<long long>(e)));
    item.Set("kind", Number(d.Kind));
    item.Set("name", Json::String(d.Name));
    item.Set("address", Number(d.Address));
    devices.Add(std::move(item));
  }
  Json subDevices = Json::Array();
  for (std::size_t s = 0; s < cell.SubDevices.size(); ++s) {
    const core::SubDevice& sub = cell.SubDevices[s];
    if (sub.Kind == 0) continue;
    Json connections = Json::Array();
    // Each connection is a [device, line] pair that joins the k-th ConnDevice with the k-th
    // ConnLine; the count comes from ConnDevice.
    for (std::size_t k = 0; k < sub.ConnDevice.size(); ++k) {
      Json pair = Json::Array();
      pair.Add(Number(sub.ConnDevice[k]));
      pair.Add(Number(sub.ConnLine[k]));
      connections.Add(std::move(pair));
    }
    Json item = Json::Object();
    item.Set("index", Number(static_cast<long long>(s)));
    item.Set("kind", Number(sub.Kind));
    item.Set("name", Json::String(cell.SubDeviceName(static_cast<int>(s))));
    item.Set("connections", std::move(connections));
    subDevices.Add(std::move(item));
  }
  Json subroutines = Json::Array();
  for (std::size_t i = 0; i < cell.Subroutines.size(); ++i) {
    if (cell.Subroutines[i].InUse == 0) continue;
    // A subroutine in use whose window is empty or is not a SubroutineEditor is still listed, with
    // an empty lines array.
    auto* editor = dynamic_cast<language::SubroutineEditor*>(cell.SubroutineWindows[i].get());
    Json item = Json::Object();
    item.Set("slot", Number(static_cast<long long>(i)));
    item.Set("name", Json::String(cell.Subroutines[i].Name));
    item.Set("lines", editor ? Lines(cell, path, editor->Lines()) : Json::Array());
    subroutines.Add(std::move(item));
  }
  Json warnings = Json::Array();
  // Every message shown during the load becomes a warning, in the order it was shown.
  for (const auto& text : prompts.Shown()) warnings.Add(Json::String(text));

  Json document = Json::Object();
  document.Set("file", Json::String(path));
  document.Set("tag", Json::String(head->Tag));
  document.Set("version", Number(head->Version));
  document.Set("level", Number(cell.OperatingLevel));
  document.Set("devices", std::move(devices));
  document.Set("subDevices", std::move(subDevices));
  document.Set("subroutines", std::move(subroutines));
  document.Set("warnings", std::move(warnings));
  document.Write(out);
  return kExitDone;
}

// Unlike DescribeFileJson, this reads the head first, and a refusal goes to err with options at
// their defaults.
int SaveFileAs(const std::string& path, const std::string& target, std::ostream& err) {
  const CommandOptions options;
  CliPrompts prompts(err);
  core::Workcell cell({.prompts = &prompts}, session::DomainWindowFactory());
  // The file's own colours are written back, not the user's.
  cell.Options[core::option::kUseProjectColours] = 1;
  cell::ProjectFiles files(cell);
  files.Reading.SeparateCncFiles = false;
  const auto head = ReadFileHead(path);
  if (!head || !files.ReadFile(path)) return RefuseFile({}, options, err);

  // The target is handed to the prompts as SaveAnswer; none of the save routines below is given a
  // path.
  prompts.SaveAnswer = target;
  bool saved = false;
  // The head's tag picks the save: TSK saves the project, DEF the cell definition window, and any
  // other tag device window 0. When that window is absent nothing is saved and the command exits
  // with kExitBadFile.
  if (head->Tag == "TSK") {
    saved = files.SaveProject(true);
  } else if (head->Tag == "DEF") {
    saved = files.SaveDeviceFile(*cell.CellDefinitionWindow, true);
  } else if (core::WindowModel* window = cell.DeviceWindow(0)) {
    saved = files.SaveDeviceFile(*window, true);
  }
  return saved ? kExitDone : kExitBadFile;
}

}  // namespace teska::cli
