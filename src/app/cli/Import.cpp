/*
 * Imports a drawing, plot or text file into a new CNC program, in a session built only for the
 * command. ImportFile checks the options first. If a settings document is given, JsonReader reads
 * it into DialogFields and Check tests its shape, all before any session exists. A session with
 * one new mill or lathe is then set up, and ImportIntoCncWindow receives a request whose callbacks
 * fill the import dialog (DialogFields::Fill) and the lathe sizes (FillLatheSizes) from those
 * settings. A successful program is saved as a device file at the -o target. Print writes the
 * outcome and its report as text or JSON and picks the exit code.
 */
#include "app/cli/Import.h"

#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <utility>
#include <vector>

#include "app/cli/Json.h"
#include "cell/ProjectFiles.h"
#include "cnc/CncProgramEditor.h"
#include "core/Clock.h"
#include "core/DeviceKinds.h"
#include "core/EventPump.h"
#include "core/Progress.h"
#include "core/Workcell.h"
#include "session/CncImport.h"
#include "session/HeadlessServices.h"
#include "session/Session.h"

namespace teska::cli {

namespace {

// --- The settings document ---------------------------------------------------
// A small reader for the one JSON document the command takes.
struct Value {
  // Only the member that matches Kind means anything: Flag for Bool, Number for Number, Text for
  // String, Items for Array and Members for Object. Members keeps document order and any duplicate
  // keys.
  enum class Type { Null, Bool, Number, String, Array, Object } Kind = Type::Null;
  bool Flag = false;
  double Number = 0;
  std::string Text;
  std::vector<Value> Items;
  std::vector<std::pair<std::string, Value>> Members;
};

// A recursive-descent reader over a view it does not own, so the text must outlive Read. Its only
// state is m_pos, the index of the next unread character.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : m_text(text) {}
  bool Read(Value& v, std::string& error) {
    // Only white space may follow the value. The comma expression skips it before comparing m_pos,
    // so "{} x" stops with m_pos at 3 and reports character 4.
    if (!Parse(v, 0) || (Blank(), m_pos != m_text.size())) {
      error = "not valid JSON at character " + std::to_string(m_pos + 1);
      return false;
    }
    return true;
  }

 private:
  void Blank() {
    while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos]))) ++m_pos;
  }
  bool Take(char c) {
    Blank();
    if (m_pos < m_text.size() && m_text[m_pos] == c) {
      ++m_pos;
      return true;
    }
    return false;
  }
  // Compares without skipping white space, since Parse has already skipped it. substr clips at the
  // end of the text, so a word cut short never matches.
  bool Word(std::string_view w) {
    if (m_text.substr(m_pos, w.size()) != w) return false;
    m_pos += w.size();
    return true;
  }
  bool String(std::string& s) {
    if (!Take('"')) return false;
    while (m_pos < m_text.size() && m_text[m_pos] != '"') {
      char c = m_text[m_pos++];
      if (c == '\\') {
        if (m_pos >= m_text.size()) return false;
        c = m_text[m_pos++];
        switch (c) {
          case 'n': c = '\n'; break;
          case 't': c = '\t'; break;
          case 'r': c = '\r'; break;
          case 'b': c = '\b'; break;
          case 'f': c = '\f'; break;
          case 'u': return false;  // not needed by any field
          default: break;
        }
      }
      s += c;
    }
    return Take('"');
  }
  bool Parse(Value& v, int depth) {
    // Nesting deeper than 16 containers is refused, which keeps the recursion bounded whatever the
    // file holds.
    if (depth > 16) return false;
    Blank();
    if (m_pos >= m_text.size()) return false;
    const char c = m_text[m_pos];
    if (c == '{') {
      ++m_pos;
      v.Kind = Value::Type::Object;
      // An empty container returns at once. Otherwise items are read while a comma follows, so a
      // trailing comma as in [1,] fails when Parse meets the closing bracket.
      if (Take('}')) return true;
      do {
        std::string key;
        Value item;
        if (!String(key) || !Take(':') || !Parse(item, depth + 1)) return false;
        v.Members.emplace_back(std::move(key), std::move(item));
      } while (Take(','));
      return Take('}');
    }
    if (c == '[') {
      ++m_pos;
      v.Kind = Value::Type::Array;
      if (Take(']')) return true;
      do {
        Value item;
        if (!Parse(item, depth + 1)) return false;
        v.Items.push_back(std::move(item));
      } while (Take(','));
      return Take(']');
    }
    if (c == '"') {
      v.Kind = Value::Type::String;
      return String(v.Text);
    }
    if (Word("true") || Word("false")) {
      v.Kind = Value::Type::Bool;
      // Both words end in e, but only true has u before it, so the flag is read back after Word
      // has moved past the word.
      v.Flag = m_text[m_pos - 1] == 'e' && m_text[m_pos - 2] == 'u';
      return true;
    }
    // null leaves v at its default Null kind.
    if (Word("null")) return true;
    const char* begin = m_text.data() + m_pos;
    // Anything else must be a number std::from_chars can read. It takes a leading minus but not a
    // plus, so "+1" is refused; the number ends where from_chars stopped.
    const auto [end, ec] = std::from_chars(begin, m_text.data() + m_text.size(), v.Number);
    if (ec != std::errc()) return false;
    v.Kind = Value::Type::Number;
    m_pos += static_cast<std::size_t>(end - begin);
    return true;
  }

  std::string_view m_text;
  std::size_t m_pos = 0;
};

// The dialog's fields as the settings file gives them: lengths in the
// dialog's display unit (mm, or inches with "metric": false).
struct DialogFields {
  // A default Document is Null with no members, so every Member lookup on it misses.
  Value Document;

  // A linear search that returns the first member with the key, or null. With duplicate keys Check
  // tests every copy, but only the first is ever read.
  const Value* Member(const Value& object, std::string_view key) const {
    for (const auto& [k, v] : object.Members) {
      if (k == key) return &v;
    }
    return nullptr;
  }

  // Checks the document's shape; the message says what is wrong.
  bool Check(std::string& error) const {
    // Every key must be a known field of its listed type, so a misspelt field is an error rather
    // than being ignored.
    if (Document.Kind != Value::Type::Object) return (error = "the settings are not a JSON object", false);
    static const std::map<std::string, Value::Type> kFields = {{"mode", Value::Type::String},
                                                               {"metric", Value::Type::Bool},
                                                               {"pauseForToolchange", Value::Type::Bool},
                                                               {"robotLoad", Value::Type::Bool},
                                                               {"blank", Value::Type::Object},
                                                               {"loadPoint", Value::Type::Object},
                                                               {"mirrorX", Value::Type::Bool},
                                                               {"mirrorY", Value::Type::Bool},
                                                               {"drillPads", Value::Type::Bool},
                                                               {"pens", Value::Type::Array},
                                                               {"latheBlank", Value::Type::Object},
                                                               {"latheObject", Value::Type::Object}};
    for (const auto& [key, value] : Document.Members) {
      const auto field = kFields.find(key);
      if (field == kFields.end()) return (error = "unknown field \"" + key + "\" in the settings", false);
      if (value.Kind != field->second)
        return (error = "the settings' \"" + key + "\" has the wrong type", false);
    }
    if (const Value* mode = Member(Document, "mode")) {
      if (mode->Text != "hpgl" && mode->Text != "drill" && mode->Text != "gerber" && mode->Text != "dxf")
        return (error = "the settings' mode is one of hpgl, drill, gerber, dxf", false);
    }
    // x and y are both optional; any other key, or a value that is not a number, is refused. Sizes
    // below follow the same rule with radius and length.
    for (const char* pair : {"blank", "loadPoint"}) {
      if (const Value* p = Member(Document, pair)) {
        for (const auto& [k, v] : p->Members) {
          if ((k != "x" && k != "y") || v.Kind != Value::Type::Number)
            return (error = std::string("the settings' \"") + pair + "\" takes numbers x and y", false);
        }
      }
    }
    for (const char* size : {"latheBlank", "latheObject"}) {
      if (const Value* p = Member(Document, size)) {
        for (const auto& [k, v] : p->Members) {
          if ((k != "radius" && k != "length") || v.Kind != Value::Type::Number)
            return (error = std::string("the settings' \"") + size + "\" takes numbers radius and length",
                    false);
        }
      }
    }
    // A pen row may hold a string name and numeric height, depth, toolSize, feed and speed, all
    // optional; Fill decides which dialog row each pen row fills.
    if (const Value* pens = Member(Document, "pens")) {
      for (const Value& row : pens->Items) {
        if (row.Kind != Value::Type::Object)
          return (error = "each of the settings' pens is an object", false);
        for (const auto& [k, v] : row.Members) {
          const bool name = k == "name" && v.Kind == Value::Type::String;
          const bool number =
              (k == "height" || k == "depth" || k == "toolSize" || k == "feed" || k == "speed") &&
              v.Kind == Value::Type::Number;
          if (!name && !number)
            return (error = "unknown or wrong field \"" + k + "\" in the settings' pens", false);
        }
      }
    }
    return true;
  }

  // Fills the dialog as the user would; false when a pen row names no row of
  // the dialog, or the mode is not the dialog's.
  bool Fill(imports::ImportSettings& s, std::string& error) const {
    static const char* kModes[] = {"hpgl", "drill", "gerber", "dxf"};
    // s.Mode is used as an index into kModes, so the list must follow the order of the mode
    // values. A settings mode that differs from the dialog's fails instead of switching the
    // dialog.
    if (const Value* mode = Member(Document, "mode");
        mode && mode->Text != kModes[static_cast<int>(s.Mode)]) {
      error = "The settings are for the " + mode->Text + " mode, the import dialog opens in the " +
              kModes[static_cast<int>(s.Mode)] + " mode";
      return false;
    }
    // Only fields present in the settings are changed; absent ones keep the values the dialog
    // opened with.
    const auto flag = [&](const char* key, bool& field) {
      if (const Value* v = Member(Document, key)) field = v->Flag;
    };
    flag("metric", s.Metric);
    flag("pauseForToolchange", s.PauseForToolchange);
    flag("robotLoad", s.RobotLoad);
    flag("mirrorX", s.MirrorX);
    flag("mirrorY", s.MirrorY);
    flag("drillPads", s.DrillPads);
    // metric has already been applied above when the blank and load point lengths are set.
    if (const Value* blank = Member(Document, "blank")) {
      if (const Value* x = Member(*blank, "x")) s.SetBlankX(x->Number);
      if (const Value* y = Member(*blank, "y")) s.SetBlankY(y->Number);
    }
    if (const Value* load = Member(Document, "loadPoint")) {
      if (const Value* x = Member(*load, "x")) s.SetLoadPointX(x->Number);
      if (const Value* y = Member(*load, "y")) s.SetLoadPointY(y->Number);
    }
    if (const Value* pens = Member(Document, "pens")) {
      for (std::size_t n = 0; n < pens->Items.size(); ++n) {
        const Value& row = pens->Items[n];
        // A row without a name fills the dialog row at its own position. A named row fills the
        // dialog row with that name, and the last such row when names repeat. For example,
        // [{"feed":100},{"name":"T3","feed":50}] sets the feed of row 0 to 100 and the feed of the
        // row named T3 to 50, wherever that row is.
        std::size_t at = n;
        if (const Value* name = Member(row, "name")) {
          at = s.Pens.size();
          for (std::size_t r = 0; r < s.Pens.size(); ++r) {
            if (s.Pens[r].Name == name->Text) at = r;
          }
          if (at == s.Pens.size()) {
            error = "The import dialog has no row \"" + name->Text + "\"";
            return false;
          }
        } else if (at >= s.Pens.size()) {
          error = "The import dialog has " + std::to_string(s.Pens.size()) + " rows, the settings give more";
          return false;
        }
        if (const Value* v = Member(row, "height")) s.SetHeight(at, v->Number);
        if (const Value* v = Member(row, "depth")) s.SetDepth(at, v->Number);
        if (const Value* v = Member(row, "toolSize")) s.SetToolSize(at, v->Number);
        if (const Value* v = Member(row, "feed")) s.SetFeed(at, v->Number);
        if (const Value* v = Member(row, "speed")) s.SetSpeed(at, v->Number);
      }
    }
    return true;
  }
};

// The lathe's HPGL dialog as the settings file gives it, in millimetres.
void FillLatheSizes(const DialogFields& fields, imports::HpglLatheSizes& sizes) {
  // A missing frame or value keeps the dialog's size. Each given value is divided by 0.0075, so a
  // radius of 15 becomes 2000.
  const auto take = [&](const char* frame, double& radius, double& length) {
    const Value* p = fields.Member(fields.Document, frame);
    if (p == nullptr) return;
    if (const Value* v = fields.Member(*p, "radius")) radius = v->Number / 0.0075;
    if (const Value* v = fields.Member(*p, "length")) length = v->Number / 0.0075;
  };
  take("latheBlank", sizes.BlankRadius, sizes.BlankLength);
  take("latheObject", sizes.ObjectRadius, sizes.ObjectLength);
}

// Writes the outcome to out as one JSON document or as text, and turns it into the exit code: Done
// gives kExitDone and any other outcome kExitFailed.
int Print(const imports::ImportOutcome& result, const std::string& path, const CommandOptions& options,
          std::ostream& out) {
  const bool done = result.Outcome == imports::ImportOutcome::Result::Done;
  const std::string format =
      result.FormatFound ? std::string(imports::FormatName(*result.FormatFound)) : std::string();
  const imports::ImportReport& report = result.Report;
  if (options.Json) {
    Json converted = Json::Object();
    for (const auto& [kind, n] : report.Converted) converted.Set(kind, Json::Number(n));
    Json issues = Json::Array();
    for (const auto& issue : report.Issues) {
      Json lines = Json::Array();
      for (const long long place : issue.Places) lines.Add(Json::Number(place));
      Json item = Json::Object();
      item.Set("kind", Json::String(issue.Kind));
      item.Set("what", Json::String(imports::WhatWord(issue.Action)));
      item.Set("why", Json::String(issue.Why));
      item.Set("count", Json::Number(issue.Count));
      item.Set("lines", std::move(lines));
      issues.Add(std::move(item));
    }
    Json document = Json::Object();
    document.Set("result", Json::String(done ? "ended" : "failed"));
    // message is null on success; format and units become null when empty.
    document.Set("message", done ? Json() : Json::String(result.Message));
    document.Set("format", Json::StringOrNull(format));
    document.Set("blocks", Json::Number(result.Blocks));
    document.Set("converted", std::move(converted));
    document.Set("issues", std::move(issues));
    document.Set("units", Json::StringOrNull(report.Units));
    document.Write(out);
  } else {
    // The text form gives one head line, such as "Import of a.dxf: failed", then a Failure line
    // when it failed, then the report's own text.
    out << "Import of " << path << ": " << (done ? "ended" : "failed");
    if (!format.empty()) out << " (" << format << ")";
    if (done) out << ", " << result.Blocks << " blocks";
    out << '\n';
    if (!done) out << "Failure: " << result.Message << '\n';
    out << imports::ReportText(report);
  }
  return done ? kExitDone : kExitFailed;
}

// Lowercases text before comparing, so OUT.NCM matches ".ncm"; tail must already be in lower case.
bool EndsWith(std::string text, std::string_view tail) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

int ImportFile(const std::string& path, const CommandOptions& options, const ImportOptions& import,
               std::ostream& out, std::ostream& err) {
  // options.Output is dereferenced without a check, so the caller must already have required -o.
  const std::string& target = *options.Output;
  const bool lathe = import.Lathe;
  // The extension is checked before any file is read or written: --lathe needs .ncl and any other
  // run .ncm.
  if (!EndsWith(target, lathe ? ".ncl" : ".ncm")) {
    err << "teska-cli: import " << (lathe ? "--lathe writes a .ncl" : "--mill writes a .ncm") << " file\n";
    return kExitUsage;
  }
  std::optional<imports::Format> chosen;
  // Without --format, chosen stays empty and the request carries no format.
  if (import.Format) {
    chosen = imports::FormatOfWord(*import.Format);
    if (!chosen) {
      err << "teska-cli: --format takes ascii, hpgl, dxf, gerber or drill\n";
      return kExitUsage;
    }
  }
  // The message goes to err and also to RefuseFile, which writes to out under the command's
  // options.
  const auto refuse = [&](const std::string& message) {
    err << "teska-cli: " << message << '\n';
    return RefuseFile(message, options, out);
  };
  DialogFields fields;
  if (import.Settings) {
    std::ifstream in(*import.Settings, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string error;
    // Read runs only when the stream opened and read, and Check runs only when Read succeeded.
    // error therefore stays empty only when the file could not be read, which gives the "cannot be
    // read" message.
    if (!in || !JsonReader(text.str()).Read(fields.Document, error) || !fields.Check(error))
      return refuse("Settings " + *import.Settings + ": " + (error.empty() ? "cannot be read" : error));
  }
  // The error_code overload keeps exists from throwing; a filesystem error counts as no file.
  std::error_code ec;
  if (std::filesystem::exists(target, ec) && !import.Force)
    return refuse("File " + target + " exists; --force replaces it");

  // The session of the command line with one machine, whose window takes the
  // program in.
  CliPrompts prompts(err);
  session::TextPrinter printer(err);
  core::FakeClock clock(8 * 3600.0);
  session::NoKeystrokes keys;
  core::NoOtherEvents events;
  session::NoViews views;
  session::Session session({prompts, clock, printer, keys, events, views},
                           {ProgramFolder(), hardware::UsbBackend::Absent, {}, nullptr, nullptr, {}});
  core::Workcell& cell = session.Cell();
  // The machine goes into a new cell at operating level 1, with a pending address of 0. The import
  // and the save then take device window 0 and CncMachines[0] as the new machine's.
  cell.OperatingLevel = 1;
  cell.NewCell();
  cell.PendingAddress = 0;
  int entry = -1;
  if (!cell.InstallDevice(lathe ? core::kind::kQuarnLathe : core::kind::kQuarnMill, entry) ||
      cell.DeviceWindow(0) == nullptr)
    return refuse("No CNC program window to import into");

  // Dialog and LatheSizes stay empty without --settings.
  imports::ImportRequest request{path, chosen, {}, {}, {}};
  std::string dialogError;
  if (import.Settings) {
    // The callbacks capture fields and dialogError by reference, and both outlive the import call
    // below. When Fill refuses the settings, its reason is left in dialogError.
    request.Dialog = [&](imports::ImportSettings& s) { return fields.Fill(s, dialogError); };
    request.LatheSizes = [&](imports::HpglLatheSizes& sizes) { FillLatheSizes(fields, sizes); };
  }
  core::NullProgress progress;
  imports::ImportOutcome result = session::ImportIntoCncWindow(session, 0, request, progress);
  // An unreadable file is refused with exit 3 rather than printed as a failed import.
  if (result.Outcome == imports::ImportOutcome::Result::Unreadable) return refuse(result.Message);
  // When the dialog refused the settings, its reason replaces the import's failure message.
  if (result.Outcome == imports::ImportOutcome::Result::Failed && !dialogError.empty())
    result.Message = dialogError;
  // Each warning goes to err, prefixed by its title when there is one.
  for (const auto& [text, title] : result.Warnings)
    err << "teska-cli: " << (title.empty() ? std::string() : title + ": ") << text << '\n';
  if (result.Outcome == imports::ImportOutcome::Result::Done) {
    // The target becomes the machine's file name before the save, which is given no other path.
    cell.CncMachines[0].FileName = target;
    cell::ProjectFiles files(cell);
    // Messages shown during the import are cleared, so a refusal below reports a message from the
    // save.
    prompts.ClearShown();
    if (!files.SaveDeviceFile(*cell.DeviceWindow(0), false))
      return refuse(prompts.LastShown("File " + target + " cannot be written"));
  } else {
    // A failed import is still printed by Print, which returns kExitFailed.
    err << "teska-cli: " << result.Message << '\n';
  }
  return Print(result, path, options, out);
}

}  // namespace teska::cli
