/*
 * Compiles a single CNC program file into the machine's byte stream and writes it to the -o file.
 * The program comes from ReadCncProgramFile and is then dispatched by kind. A lathe program goes
 * to CompileLathe with tool offsets from --lathe-calib, from teska.ini's first lathe section, or
 * from the defaults. A mill program goes to CompileMill in run or draw mode. Compiler messages go
 * to err, Report gives the outcome with exit 0 or 1, and read, option or write errors go through
 * RefuseFile with exit 3.
 */
#include "app/cli/Compile.h"

#include <cctype>
#include <charconv>
#include <fstream>
#include <optional>
#include <ostream>

#include "app/cli/CncCommands.h"
#include "app/cli/Json.h"
#include "cnc/LatheCompiler.h"
#include "cnc/MillCompiler.h"
#include "core/IniFile.h"
#include "core/Numbers.h"

namespace teska::cli {

namespace {

// With JSON, a failure still produces a document. In text mode only a success prints here, since a
// failure's message already went to err. A text-mode success dereferences Output, so -o must be
// set.
int Report(bool compiled, const std::string& message, int blocks, std::size_t bytes,
           const CommandOptions& options, const std::string& path, std::ostream& out, std::ostream& err,
           std::optional<std::int32_t> checksum = std::nullopt) {
  if (!compiled) err << "teska-cli: " << message << '\n';
  if (options.Json) {
    Json document = Json::Object();
    document.Set("result", Json::String(compiled ? "compiled" : "failed"));
    // On success the message key holds a default-constructed Json value instead of a string.
    document.Set("message", compiled ? Json() : Json::String(message));
    document.Set("blocks", Json::Number(static_cast<long long>(blocks)));
    document.Set("bytes", Json::Number(static_cast<long long>(bytes)));
    // Only the lathe path passes a checksum, so a mill document has no calibChecksum key.
    if (checksum) document.Set("calibChecksum", Json::Number(static_cast<long long>(*checksum)));
    document.Write(out);
  } else if (compiled) {
    out << "Compiled " << path << ": " << blocks << " blocks, " << bytes << " bytes to " << *options.Output
        << '\n';
  }
  return compiled ? kExitDone : kExitFailed;
}

// Writes the compiled bytes to the output file; false when it cannot.
bool WriteOutput(const std::vector<std::uint8_t>& bytes, const CommandOptions& options) {
  // Truncating ensures no tail of a longer earlier file survives. Closing before the check makes a
  // failure while flushing the last bytes count too.
  std::ofstream target(*options.Output, std::ios::binary | std::ios::trunc);
  if (target) {
    target.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    target.close();
  }
  return static_cast<bool>(target);
}

std::string Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return std::string(text);
}

// A lathe's section of teska.ini holds its tool offsets (T1X ... T4Z): the
// first such section, in the order of the file.
std::optional<std::string> FirstLatheSection(const std::filesystem::path& ini) {
  std::ifstream in(ini);
  std::string line;
  std::optional<std::string> section;
  while (std::getline(in, line)) {
    const std::string text = Trimmed(line);
    // A line opening with '[' starts a section. Without a ']', the name runs to the line's end, so
    // both "[Lathe]" and "[Lathe" name "Lathe"; a lone "[" is not a section.
    if (text.size() >= 2 && text.front() == '[') {
      const std::size_t close = text.find(']');
      section = Trimmed(
          std::string_view(text).substr(1, close == std::string::npos ? std::string::npos : close - 1));
      continue;
    }
    const std::size_t equals = text.find('=');
    // Key lines before any section header are skipped.
    if (!section || equals == std::string::npos) continue;
    const std::string key = Trimmed(std::string_view(text).substr(0, equals));
    // The first section holding a key T1X to T4Z (letters in either case) counts as a lathe; for
    // example, "t3z = 12" under [Cell2] returns "Cell2".
    if (key.size() == 3 && (key[0] == 'T' || key[0] == 't') && key[1] >= '1' && key[1] <= '4' &&
        (key[2] == 'X' || key[2] == 'x' || key[2] == 'Z' || key[2] == 'z'))
      return section;
  }
  return std::nullopt;
}

// The tool offsets to compile for: those given, else those teska.ini holds for
// its first lathe (a key it lacks takes the set-up's default), else the
// defaults the cell's set-up sends a lathe.
core::LatheRecord LatheCalibration(const CommandOptions& options) {
  // Starting from the defaults means any key the ini lacks keeps its default, and with
  // --lathe-calib the backlash values stay at their defaults.
  core::LatheRecord record = cnc::DefaultLatheRecord();
  if (options.LatheCalibration) {
    for (int t = 1; t <= cnc::kLatheTools; ++t) {
      // The array holds the X offsets and then the Z offsets: tool t takes X from index t-1 and Z
      // from index t+3, so tool 2 uses indices 1 and 5.
      record.ToolX(t) =
          static_cast<std::int16_t>((*options.LatheCalibration)[static_cast<std::size_t>(t - 1)]);
      record.ToolZ(t) =
          static_cast<std::int16_t>((*options.LatheCalibration)[static_cast<std::size_t>(t + 3)]);
    }
    return record;
  }
  const std::filesystem::path path = ProgramFolder() / "teska.ini";
  const auto section = FirstLatheSection(path);
  // With no lathe section, the defaults are returned without parsing the file as an ini.
  if (!section) return record;
  const core::IniFile ini(path);
  const auto read = [&](const std::string& key, std::int16_t& value) {
    // A missing key, or a text that ToInt16 rejects, leaves the current value unchanged.
    if (const auto text = ini.Find(*section, key)) value = core::ToInt16(core::Val(*text)).value_or(value);
  };
  for (int t = 1; t <= cnc::kLatheTools; ++t) {
    read("T" + std::to_string(t) + "X", record.ToolX(t));
    read("T" + std::to_string(t) + "Z", record.ToolZ(t));
  }
  read("BackX", record.BacklashX());
  read("BackZ", record.BacklashZ());
  return record;
}

int CompileLatheFile(const cnc::CncProgram& program, const std::string& path, const CommandOptions& options,
                     std::ostream& out, std::ostream& err) {
  // --draw on a lathe program is refused with exit 3 rather than the usage exit.
  if (options.Draw) {
    const std::string message = "--draw goes with a mill program only";
    err << "teska-cli: " << message << '\n';
    return RefuseFile(message, options, out);
  }
  cnc::MillMessageList messages;
  const cnc::LatheCompileResult result =
      cnc::CompileLathe(program, {.Calibration = LatheCalibration(options), .Messages = &messages});
  for (const std::string& message : result.Messages) {
    // When the compile fails, its failure line is skipped here because Report prints it with the
    // teska-cli prefix. On success, every message goes out.
    if (!result.Ok && message == result.Failure) continue;
    err << "compile: " << message << '\n';
  }
  if (!result.Ok)
    return Report(false, result.Failure, result.Blocks, 0, options, path, out, err, result.Checksum);
  if (!WriteOutput(result.Bytes, options)) {
    const std::string message = "Cannot write " + *options.Output;
    err << "teska-cli: " << message << '\n';
    return RefuseFile(message, options, out);
  }
  return Report(true, {}, result.Blocks, result.Bytes.size(), options, path, out, err, result.Checksum);
}

}  // namespace

bool ParseLatheCalibration(std::string_view text, std::array<int, 8>& offsets) {
  // Each round takes the text up to the next comma. A comma must follow each of the first seven
  // numbers and none may follow the eighth, so "1,2,3,4,5,6,7,8" passes, while seven numbers or a
  // ninth field fail.
  for (std::size_t k = 0; k < offsets.size(); ++k) {
    const std::size_t comma = text.find(',');
    // Seven commas: the eighth number ends the text.
    if ((comma == std::string_view::npos) != (k + 1 == offsets.size())) return false;
    const std::string_view part = text.substr(0, comma);
    int value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    // from_chars accepts no '+' or leading space, so "+5", " 5", an empty part as in "1,,3" and
    // trailing text as in "5mm" are all refused.
    if (part.empty() || ec != std::errc() || end != part.data() + part.size()) return false;
    // The driver keeps each offset in 16 bits.
    if (value < -32768 || value > 32767) return false;
    // On a false return, the entries already parsed may have been overwritten.
    offsets[k] = value;
    if (comma != std::string_view::npos) text.remove_prefix(comma + 1);
  }
  return true;
}

int CompileCncFile(const std::string& path, const CommandOptions& options, std::ostream& out,
                   std::ostream& err) {
  const CncFileRead file = ReadCncProgramFile(path, err);
  if (!file.Read) {
    err << "teska-cli: " << file.Message << '\n';
    return RefuseFile(file.Message, options, out);
  }
  // A lathe program is dispatched before the --lathe-calib check, so that check only refuses the
  // option for a mill.
  if (file.Lathe) return CompileLatheFile(file.Program, path, options, out, err);
  if (options.LatheCalibration) {
    const std::string message = "--lathe-calib goes with a lathe program only";
    err << "teska-cli: " << message << '\n';
    return RefuseFile(message, options, out);
  }

  cnc::MillMessageList messages;
  cnc::MillCompileSetup setup;
  setup.Mode = options.Draw ? cnc::MillCompileMode::Draw : cnc::MillCompileMode::Run;
  // The mill compiler takes the program folder as its font folder.
  setup.FontFolder = ProgramFolder();
  setup.Messages = &messages;
  const cnc::MillCompileResult result = cnc::CompileMill(file.Program, setup);
  for (const std::string& message : result.Messages) {
    if (!result.Ok && message == result.Failure) continue;
    err << "compile: " << message << '\n';
  }
  if (!result.Ok) return Report(false, result.Failure, result.Blocks, 0, options, path, out, err);

  if (!WriteOutput(result.Bytes, options)) {
    const std::string message = "Cannot write " + *options.Output;
    err << "teska-cli: " << message << '\n';
    return RefuseFile(message, options, out);
  }
  return Report(true, {}, result.Blocks, result.Bytes.size(), options, path, out, err);
}

}  // namespace teska::cli
