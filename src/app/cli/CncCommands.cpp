/*
 * Loads a single mill or lathe program file into a throwaway workcell and serves three commands
 * from it: reading the program for the compiler, listing its blocks as text or JSON, and writing
 * its ASCII export. Each command builds its own LoadedProgram, whose prompts send the load's
 * messages to err and keep them. A failure is then reported with the last message shown, or with a
 * generic not-a-CNC-program line when the load showed none.
 */
#include "app/cli/CncCommands.h"

#include <ostream>

#include "app/cli/Json.h"
#include "cell/ProjectFiles.h"
#include "cnc/CncProgramEditor.h"
#include "core/Errors.h"
#include "core/Workcell.h"
#include "session/DomainWindows.h"

namespace teska::cli {

namespace {

// The program of a single CNC file, read as the desktop opens it.
struct LoadedProgram {
  // Prompts is declared before Cell, so it is constructed first and the address given to the
  // workcell refers to a live object. Reordering these fields would break that.
  explicit LoadedProgram(std::ostream& err)
      : Prompts(err), Cell({.prompts = &Prompts}, session::DomainWindowFactory()) {}

  CliPrompts Prompts;
  core::Workcell Cell;
  // Points to a window that Cell owns, so it is valid only while this LoadedProgram lives; it
  // stays null until Read succeeds.
  const cnc::CncProgramEditor* Editor = nullptr;
  FileHead Head;

  bool Read(const std::string& path) {
    const auto head = ReadFileHead(path);
    // The tag is checked first, so any other kind of file is refused before the workcell tries to
    // load it.
    if (!head || (head->Tag != "NCM" && head->Tag != "NCL")) return false;
    Head = *head;
    cell::ProjectFiles files(Cell);
    if (!files.ReadFile(path)) return false;
    // A single program file loads into device window 0. If that window is not a CNC editor, the
    // cast gives null and Read fails.
    Editor = dynamic_cast<const cnc::CncProgramEditor*>(Cell.DeviceWindow(0));
    return Editor != nullptr;
  }
};

std::string NotACncProgram(const std::string& path) { return "File " + path + " is not a CNC program"; }

// Widening keeps the sign of a stored word, so -250 is written as -250.
Json Word(std::int16_t value) { return Json::Number(static_cast<long long>(value)); }

}  // namespace

CncFileRead ReadCncProgramFile(const std::string& path, std::ostream& err) {
  LoadedProgram loaded(err);
  CncFileRead result;
  if (!loaded.Read(path)) {
    result.Message = loaded.Prompts.LastShown(NotACncProgram(path));
    return result;
  }
  result.Read = true;
  result.Lathe = loaded.Editor->IsLathe();
  result.Program = loaded.Editor->Program();
  return result;
}

bool IsCncProgramFile(const std::string& path) {
  const auto head = ReadFileHead(path);
  return head && (head->Tag == "NCM" || head->Tag == "NCL");
}

int DescribeCncFile(const std::string& path, const CommandOptions& options, std::ostream& out,
                    std::ostream& err) {
  LoadedProgram loaded(err);
  if (!loaded.Read(path)) {
    const std::string message = loaded.Prompts.LastShown(NotACncProgram(path));
    // The reason is printed here only when the load stayed silent, so the same message never
    // appears twice on err.
    if (loaded.Prompts.Shown().empty()) err << "teska-cli: " << message << '\n';
    return RefuseFile(message, options, out);
  }
  const cnc::CncProgramEditor& editor = *loaded.Editor;
  if (!options.Json) {
    out << "File " << path << ": " << (editor.IsLathe() ? "lathe" : "mill") << " program, version "
        << loaded.Head.Version << ", " << editor.RowCount() << " blocks\n\n";
    // The rows as the export lays them out, with the host's line ends.
    std::string text = editor.ExportText();
    // Each CRLF loses its carriage return, so "G0\r\nG1\r\n" becomes "G0\nG1\n". The search
    // resumes at the kept newline.
    std::string::size_type at = 0;
    while ((at = text.find("\r\n", at)) != std::string::npos) text.erase(at, 1);
    out << text;
    return kExitDone;
  }
  Json blocks = Json::Array();
  // Rows are numbered from 1 up to RowCount inclusive.
  for (int row = 1; row <= editor.RowCount(); ++row) {
    const cnc::CncBlock& b = editor.Block(row);
    Json item = Json::Object();
    item.Set("g", Word(b.G));
    item.Set("x", Word(b.X));
    item.Set("y", Word(b.Y));
    item.Set("z", Word(b.Z));
    item.Set("i", Word(b.I));
    item.Set("j", Word(b.J));
    item.Set("k", Word(b.K));
    item.Set("f", Word(b.F));
    item.Set("s", Word(b.S));
    item.Set("t", Word(b.T));
    item.Set("d", Word(b.D));
    item.Set("m", Word(b.M));
    item.Set("scale", Json::Float(b.UnitScale));
    item.Set("pen", Word(b.PenIndex));
    item.Set("comment", Json::String(editor.Comment(row)));
    blocks.Add(std::move(item));
  }
  Json document = Json::Object();
  document.Set("file", Json::String(path));
  document.Set("tag", Json::String(loaded.Head.Tag));
  document.Set("version", Json::Number(static_cast<long long>(loaded.Head.Version)));
  document.Set("kind", Json::String(editor.IsLathe() ? "lathe" : "mill"));
  document.Set("blocks", std::move(blocks));
  document.Write(out);
  return kExitDone;
}

int ExportCncFile(const std::string& path, const std::string& target, std::ostream& err) {
  LoadedProgram loaded(err);
  if (!loaded.Read(path)) {
    // The error path has no JSON output, and the generic line is printed only when the load showed
    // nothing.
    if (loaded.Prompts.Shown().empty()) err << "teska-cli: " << NotACncProgram(path) << '\n';
    return kExitBadFile;
  }
  try {
    // A write failure raised as TeskaError becomes exit 3 with its text on err. Other exceptions
    // are not caught here.
    loaded.Editor->WriteExport(target);
  } catch (const core::TeskaError& e) {
    err << "teska-cli: " << e.what() << '\n';
    return kExitBadFile;
  }
  return kExitDone;
}

}  // namespace teska::cli
