/*
 * Runs a mill or lathe program through its headless simulation and reports what it reached. The
 * program file is read and classified first, and refused if it cannot be read. A lathe program
 * runs on the default lathe record, a mill program with the program folder for fonts, and neither
 * keeps segments. Each branch copies the results into one Outcome, lathe positions mapped to X, 0,
 * Z. Report then writes it as text or as one JSON document in millimetres.
 */
#include "app/cli/Simulate.h"

#include <ostream>

#include "app/cli/CncCommands.h"
#include "app/cli/Json.h"
#include "cnc/CycleTime.h"
#include "cnc/LatheSimulation.h"
#include "cnc/MillSimulation.h"
#include "core/Numbers.h"

namespace teska::cli {

namespace {

// Counts in millimetres as the toolbar shows them.
std::string Millimetres(int counts) { return cnc::MillimetreText(counts); }
// Counts are scaled by 0.0075 and given two decimals: 1000 counts give "7.50".
std::string Millimetres(double counts) { return core::FormatNumber(counts * 0.0075, "0.00"); }

Json Point(const cnc::MillPoint& p) {
  Json point = Json::Array();
  // Each coordinate goes through the millimetre text and back, so the JSON holds the rounded value
  // the text shows.
  for (const int v : {p.X, p.Y, p.Z}) point.Add(Json::Number(core::Val(Millimetres(v)), 2));
  return point;
}

std::string Describe(const cnc::MillPoint& p) {
  return "X " + Millimetres(p.X) + "mm, Y " + Millimetres(p.Y) + "mm, Z " + Millimetres(p.Z) + "mm";
}

// A lathe position in the mill's three places: X the radius, no Y, Z along the axis.
cnc::MillPoint AsPoint(const cnc::LathePoint& p) { return {p.X, 0, p.Z}; }

// Messages points into the simulation, which must still exist when Report reads it; the points
// stay in counts until Report formats them.
struct Outcome {
  bool Ended = false;
  std::string Failure;
  const std::vector<std::string>* Messages = nullptr;
  long long Blocks = 0;
  cnc::MillPoint Final;
  cnc::MillPoint Min;
  cnc::MillPoint Max;
  double PathLength = 0;
  double CycleSeconds = 0;
};

int Report(const std::string& path, const Outcome& run, const CommandOptions& options, std::ostream& out,
           std::ostream& err, bool lathe) {
  if (options.Json) {
    // With JSON the simulation's messages are echoed on err as well as kept in the document.
    for (const std::string& message : *run.Messages) err << "simulate: " << message << '\n';
    Json messages = Json::Array();
    for (const std::string& message : *run.Messages) messages.Add(Json::String(message));
    Json document = Json::Object();
    document.Set("result", Json::String(run.Ended ? "ended" : "failed"));
    // message is a default Json when the run ended, otherwise the failure text.
    document.Set("message", run.Ended ? Json() : Json::String(run.Failure));
    document.Set("messages", std::move(messages));
    document.Set("blocks", Json::Number(run.Blocks));
    document.Set("final", Point(run.Final));
    document.Set("min", Point(run.Min));
    document.Set("max", Point(run.Max));
    // The path length is a double in counts, so the double overload of Millimetres formats it.
    document.Set("pathLength", Json::Number(core::Val(Millimetres(run.PathLength)), 2));
    document.Set("cycleSeconds", Json::Number(run.CycleSeconds, 1));
    document.Write(out);
  } else {
    const auto describe = [&](const cnc::MillPoint& p) {
      // A lathe shows only X and Z, as AsPoint sets its Y to 0.
      return lathe ? "X " + Millimetres(p.X) + "mm, Z " + Millimetres(p.Z) + "mm" : Describe(p);
    };
    out << "Simulation of " << path << ": " << (run.Ended ? "ended" : "failed") << " after " << run.Blocks
        << " blocks\n";
    for (const std::string& message : *run.Messages) out << "Message: " << message << '\n';
    if (!run.Ended) out << "Failure: " << run.Failure << '\n';
    out << "Final position: " << describe(run.Final) << '\n'
        << "Least: " << describe(run.Min) << '\n'
        << "Greatest: " << describe(run.Max) << '\n'
        << "Feed path: " << Millimetres(run.PathLength) << "mm\n"
        << "Estimated cycle time: " << cnc::CycleTimeText(run.CycleSeconds) << '\n';
  }
  return run.Ended ? kExitDone : kExitFailed;
}

}  // namespace

int SimulateCncFile(const std::string& path, const CommandOptions& options, std::ostream& out,
                    std::ostream& err) {
  const CncFileRead file = ReadCncProgramFile(path, err);
  if (!file.Read) {
    const std::string message = file.Message;
    err << "teska-cli: " << message << '\n';
    // A file that cannot be read as a CNC program is reported on err and refused through
    // RefuseFile with the reader's message.
    return RefuseFile(message, options, out);
  }
  Outcome run;
  if (file.Lathe) {
    // Headless there is no lathe to ask: the tool homes are those the cell's
    // set-up gives a lathe that teska.ini holds no offsets for.
    cnc::LatheSimulation simulation(file.Program,
                                    {.Calibration = cnc::DefaultLatheRecord(), .KeepSegments = false});
    run.Ended = simulation.Run();
    run.Failure = simulation.Failure();
    run.Messages = &simulation.Messages();
    run.Blocks = simulation.BlocksExecuted();
    run.Final = AsPoint(simulation.Final());
    run.Min = AsPoint(simulation.Min());
    run.Max = AsPoint(simulation.Max());
    run.PathLength = simulation.PathLength();
    run.CycleSeconds = simulation.CycleSeconds();
    // Report is called inside this block because run.Messages points into simulation, which ends
    // with the block.
    return Report(path, run, options, out, err, true);
  }
  cnc::MillSimulation simulation(file.Program, {.FontFolder = ProgramFolder(), .KeepSegments = false});
  run.Ended = simulation.Run();
  run.Failure = simulation.Failure();
  run.Messages = &simulation.Messages();
  run.Blocks = simulation.BlocksExecuted();
  run.Final = simulation.Final();
  run.Min = simulation.Min();
  run.Max = simulation.Max();
  run.PathLength = simulation.PathLength();
  run.CycleSeconds = simulation.CycleSeconds();
  // As with the lathe, the report is written while simulation still exists.
  return Report(path, run, options, out, err, false);
}

}  // namespace teska::cli
