#include "app/cli/Simulate.h"

#include <ostream>

#include "app/cli/CncCommands.h"
#include "app/cli/Json.h"
#include "cnc/MillSimulation.h"
#include "core/Numbers.h"

namespace teska::cli {

namespace {

// Counts in millimetres as the toolbar shows them.
std::string Millimetres(int counts) { return cnc::MillimetreText(counts); }
std::string Millimetres(double counts) { return core::FormatNumber(counts * 0.0075, "0.00"); }

Json Point(const cnc::MillPoint& p) {
  Json point = Json::Array();
  for (const int v : {p.X, p.Y, p.Z}) point.Add(Json::Number(core::Val(Millimetres(v)), 2));
  return point;
}

std::string Describe(const cnc::MillPoint& p) {
  return "X " + Millimetres(p.X) + "mm, Y " + Millimetres(p.Y) + "mm, Z " + Millimetres(p.Z) + "mm";
}

}  // namespace

int SimulateCncFile(const std::string& path, const CommandOptions& options, std::ostream& out,
                    std::ostream& err) {
  const CncFileRead file = ReadCncProgramFile(path, err);
  if (!file.Read || file.Lathe) {
    const std::string message = file.Read ? "File " + path + " is not a mill program" : file.Message;
    err << "teska-cli: " << message << '\n';
    return RefuseFile(message, options, out);
  }
  cnc::MillSimulation simulation(file.Program, {.FontFolder = ProgramFolder(), .KeepSegments = false});
  const bool ended = simulation.Run();
  if (options.Json) {
    for (const std::string& message : simulation.Messages()) err << "simulate: " << message << '\n';
    Json messages = Json::Array();
    for (const std::string& message : simulation.Messages()) messages.Add(Json::String(message));
    Json document = Json::Object();
    document.Set("result", Json::String(ended ? "ended" : "failed"));
    document.Set("message", ended ? Json() : Json::String(simulation.Failure()));
    document.Set("messages", std::move(messages));
    document.Set("blocks", Json::Number(simulation.BlocksExecuted()));
    document.Set("final", Point(simulation.Final()));
    document.Set("min", Point(simulation.Min()));
    document.Set("max", Point(simulation.Max()));
    document.Set("pathLength", Json::Number(core::Val(Millimetres(simulation.PathLength())), 2));
    document.Write(out);
  } else {
    out << "Simulation of " << path << ": " << (ended ? "ended" : "failed") << " after "
        << simulation.BlocksExecuted() << " blocks\n";
    for (const std::string& message : simulation.Messages()) out << "Message: " << message << '\n';
    if (!ended) out << "Failure: " << simulation.Failure() << '\n';
    out << "Final position: " << Describe(simulation.Final()) << '\n'
        << "Least: " << Describe(simulation.Min()) << '\n'
        << "Greatest: " << Describe(simulation.Max()) << '\n'
        << "Feed path: " << Millimetres(simulation.PathLength()) << "mm\n";
  }
  return ended ? kExitDone : kExitFailed;
}

}  // namespace teska::cli
