#include "app/cli/Compile.h"

#include <charconv>
#include <fstream>
#include <ostream>

#include "app/cli/CncCommands.h"
#include "app/cli/Json.h"
#include "cnc/MillCompiler.h"

namespace teska::cli {

namespace {

int Report(bool compiled, const std::string& message, int blocks, std::size_t bytes,
           const CommandOptions& options, const std::string& path, std::ostream& out, std::ostream& err) {
  if (!compiled) err << "teska-cli: " << message << '\n';
  if (options.Json) {
    Json document = Json::Object();
    document.Set("result", Json::String(compiled ? "compiled" : "failed"));
    document.Set("message", compiled ? Json() : Json::String(message));
    document.Set("blocks", Json::Number(static_cast<long long>(blocks)));
    document.Set("bytes", Json::Number(static_cast<long long>(bytes)));
    document.Write(out);
  } else if (compiled) {
    out << "Compiled " << path << ": " << blocks << " blocks, " << bytes << " bytes to " << *options.Output
        << '\n';
  }
  return compiled ? kExitDone : kExitFailed;
}

}  // namespace

bool ParseLatheCalibration(std::string_view text, std::array<int, 8>& offsets) {
  std::size_t k = 0;
  while (k < offsets.size()) {
    const std::size_t comma = text.find(',');
    const std::string_view part = text.substr(0, comma);
    int value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (part.empty() || ec != std::errc() || end != part.data() + part.size()) return false;
    offsets[k++] = value;
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return k == offsets.size() && text.find(',') == std::string_view::npos;
}

int CompileCncFile(const std::string& path, const CommandOptions& options, std::ostream& out,
                   std::ostream& err) {
  const CncFileRead file = ReadCncProgramFile(path, err);
  if (!file.Read) {
    err << "teska-cli: " << file.Message << '\n';
    return RefuseFile(file.Message, options, out);
  }
  if (file.Lathe) return Report(false, "The lathe compiler is not built yet", 0, 0, options, path, out, err);
  if (options.LatheCalibration) {
    const std::string message = "--lathe-calib goes with a lathe program only";
    err << "teska-cli: " << message << '\n';
    return RefuseFile(message, options, out);
  }

  cnc::MillMessageList messages;
  cnc::MillCompileSetup setup;
  setup.Mode = options.Draw ? cnc::MillCompileMode::Draw : cnc::MillCompileMode::Run;
  setup.FontFolder = ProgramFolder();
  setup.Messages = &messages;
  const cnc::MillCompileResult result = cnc::CompileMill(file.Program, setup);
  for (const std::string& message : result.Messages) {
    if (!result.Ok && message == result.Failure) continue;
    err << "compile: " << message << '\n';
  }
  if (!result.Ok) return Report(false, result.Failure, result.Blocks, 0, options, path, out, err);

  std::ofstream target(*options.Output, std::ios::binary | std::ios::trunc);
  if (target) {
    target.write(reinterpret_cast<const char*>(result.Bytes.data()),
                 static_cast<std::streamsize>(result.Bytes.size()));
    target.close();
  }
  if (!target) {
    const std::string message = "Cannot write " + *options.Output;
    err << "teska-cli: " << message << '\n';
    return RefuseFile(message, options, out);
  }
  return Report(true, {}, result.Blocks, result.Bytes.size(), options, path, out, err);
}

}  // namespace teska::cli
