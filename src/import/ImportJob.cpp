/*
 * Reads a plot, drawing or drill file into the window's program. ImportIntoWindow reads the whole
 * file, lets Recognise pick the format and kReaders pick that format's function. It then runs
 * "CopyD" and builds one ImportPipeline and ImportJob over the window's transfer area. Each Import
 * function may show its dialog through job.Dialog, fills its reader's options, starts the
 * pipeline, reads through it and ends in Conclude. Success runs "Get" to hand the blocks to the
 * window; the transfer area is emptied whether the import works or not.
 */
#include "import/ImportJob.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "cnc/CncProgramEditor.h"
#include "cnc/LatheSimulation.h"
#include "cnc/MillInterpreter.h"
#include "core/DeviceKinds.h"
#include "import/AsciiImport.h"
#include "import/DxfReader.h"
#include "import/GerberReader.h"
#include "import/HpglReader.h"
#include "import/NcDrillReader.h"

namespace teska::imports {

namespace {

// Ends a reader's import: a failed read fails the pipeline with failure (the
// pipeline's own message when empty); a read that worked is finished, the
// lathe profile fitted when fitting is given.
bool Conclude(ImportJob& job, bool read, const std::string& failure, const LatheFitting* fitting = nullptr) {
  // The reader's own failure text wins; an empty one falls back to the pipeline's message, and the
  // pipeline is failed with that same text.
  if (!read) {
    job.Message = failure.empty() ? job.Pipeline.Message() : failure;
    job.Pipeline.Fail(job.Message);
    return false;
  }
  // Finish gets the lathe fitting, or null for a mill import.
  if (!job.Pipeline.Finish(fitting)) {
    job.Message = job.Pipeline.Message();
    return false;
  }
  return true;
}

bool ImportAscii(ImportJob& job) {
  // The window's "Clear" and "CopyD": the import starts from a new program's
  // settings and pens. The window itself keeps its program until "Get".
  const std::int16_t kind =
      job.MachineKind == Machine::Lathe ? core::kind::kQuarnLathe : core::kind::kQuarnMill;
  // Pens and settings start from the defaults of the machine's kind; the mirror flags are fixed (Y
  // mirrored, X not), not taken from a dialog.
  job.Area.Pens = cnc::DefaultPens(kind);
  job.Area.Settings.Fill(cnc::DefaultSettings(kind), kind);
  job.Settings.MirrorX = false;
  job.Settings.MirrorY = true;
  job.Pipeline.Start(kAsciiTitle, job.Path, false);
  std::string message;
  const bool read = ReadAscii(job.Text, job.Pipeline, job.MachineKind, message);
  return Conclude(job, read, message);
}

bool ImportHpgl(ImportJob& job) {
  HpglOptions options;
  LatheFitting fitting;
  const bool lathe = job.MachineKind == Machine::Lathe;
  if (lathe) {
    // The lathe's HPGL dialog: the blank and the object the profile is scaled
    // to, opening on the program's stock and kept within the largest stock.
    cnc::CncSettings settings = job.Area.Settings.ProgramSettings(core::kind::kQuarnLathe);
    HpglLatheSizes sizes = HpglLatheSizes::Open(settings);
    // Limit runs before and after the LatheSizes callback, so both the opening values and any
    // edited ones stay within the largest stock.
    sizes.Limit(cnc::kLargestStockRadius, cnc::kLargestStockLength);
    if (job.LatheSizes) {
      job.LatheSizes(sizes);
      sizes.Limit(cnc::kLargestStockRadius, cnc::kLargestStockLength);
    }
    // Apply writes the blank into the stock fields and the object into BlankX and BlankY; Fill
    // stores them back into the transfer area.
    sizes.Apply(settings);
    job.Area.Settings.Fill(settings, core::kind::kQuarnLathe);
    const HpglLatheFinish finish;
    fitting = {finish.ScaleToFit, finish.MirrorX, finish.MirrorY};
    options.Lathe = true;
  } else {
    // Without a Dialog the import goes on unprompted; a Dialog returning false ends it as
    // "Cancelled" before the pipeline starts.
    if (job.Dialog && !job.Dialog(ImportMode::Hpgl, {})) {
      job.Message = "Cancelled";
      return false;
    }
    options.Pens = job.Area.Pens;
  }
  job.Pipeline.Start(kHpglPostprocessor, job.Path, lathe);
  std::string message;
  const bool read = ReadHpgl(job.Text, options, job.Pipeline, message);
  return Conclude(job, read, message, lathe ? &fitting : nullptr);
}

bool ImportDxf(ImportJob& job) {
  const bool lathe = job.MachineKind == Machine::Lathe;
  DxfOptions options;
  options.Lathe = lathe;
  if (!lathe) {
    // The dialog's rows are the layers of the LAYER table.
    if (!ReadDxfLayers(job.Text, options.Layers)) {
      job.Message = std::string(kDxfNotValid);
      job.MessageTitle = std::string(kDxfPostprocessor);
      return false;
    }
    if (job.Dialog && !job.Dialog(ImportMode::Dxf, options.Layers)) {
      job.Message = "Cancelled";
      return false;
    }
    options.Pens = job.Area.Pens;
    const cnc::CncCurrentSettings& s = job.Area.Settings;
    options.RobotLoad = s.RobotLoad != 0;
    options.LoadPointX = s.LoadPointX;
    options.LoadPointY = s.LoadPointY;
    options.BlankY = s.BlankY;
  }
  // Texts are laid out as the engraving lays them out.
  cnc::CncProgram empty = cnc::CncProgram::New(core::kind::kQuarnMill);
  cnc::MillInterpreter layout(empty);
  layout.SetFontFolder(job.FontFolder);
  options.MeasureText = [&layout](std::string_view text, int font, int orientation, int height,
                                  std::string& error) -> std::optional<DxfTextSize> {
    const auto size = layout.LayOutText(text, font, orientation, cnc::kEmpty, height);
    if (!size) {
      error = layout.Failure();
      return std::nullopt;
    }
    return DxfTextSize{size->Width, size->Height};
  };
  job.Pipeline.Start(kDxfPostprocessor, job.Path, lathe);
  // The lathe's start move is emitted before reading; if the target refuses it, the import returns
  // without Conclude.
  if (lathe && !job.Pipeline.EmitStart()) {
    job.Message = job.Pipeline.Message();
    return false;
  }
  const DxfOutcome read = ReadDxf(job.Text, options, job.Pipeline);
  for (const std::string& warning : read.Warnings) job.Warnings.push_back(warning);
  // The DXF error title marks only the reader's own failures, not a move the target refused.
  if (!read.Ok && !read.TargetRefused) job.MessageTitle = std::string(kDxfErrorTitle);
  LatheFitting fitting;
  if (read.Ok && lathe) {
    // The profile's stock and the blank it is fitted into, without scaling.
    cnc::CncSettings settings = job.Area.Settings.ProgramSettings(core::kind::kQuarnLathe);
    // 400/3 counts is 1 mm here. With LastX 5000, the length is 5133.33 and is stored as 5133.
    // BlankX becomes 1.1 × 5133 = 5646, and BlankY becomes 2.1 × 2000 = 4200.
    const double length = read.LastX + 400.0 / 3.0;
    // Rounds, then clamps to 0..32767 so the value fits the signed 16-bit field; MaxDepthOfCut
    // 66.67 becomes 67.
    const auto word = [](double v) {
      return static_cast<std::int16_t>(std::clamp(std::lround(v), 0L, 32767L));
    };
    settings.StockLength() = word(length);
    settings.StockRadius() = 2000;
    settings.MaxDepthOfCut() = word(200.0 / 3.0);
    settings.BlankX = word(1.1 * settings.StockLength());
    settings.BlankY = word(2.1 * settings.StockRadius());
    job.Area.Settings.Fill(settings, core::kind::kQuarnLathe);
    // The fitting order is scale, mirror X, mirror Y: no scaling, Y mirrored.
    fitting = {false, false, true};
  }
  // A refused move passes an empty failure so Conclude reports the pipeline's message.
  return Conclude(job, read.Ok, read.TargetRefused ? std::string() : read.Failure,
                  lathe ? &fitting : nullptr);
}

bool ImportGerber(ImportJob& job) {
  const std::vector<GerberAperture> apertures = GerberApertureList(job.Text);
  // Opening pens come from the aperture list before the dialog; cutting pens are set from whatever
  // the dialog left.
  GerberOpeningPens(job.Area.Pens, apertures);
  if (job.Dialog && !job.Dialog(ImportMode::Gerber, GerberRowNames(apertures))) {
    job.Message = "Cancelled";
    return false;
  }
  GerberCuttingPens(job.Area.Pens);
  GerberOptions options;
  options.Pens = job.Area.Pens;
  options.Apertures = apertures;
  options.BlankY = job.Area.Settings.BlankY;
  // With "Drill the pads" the drilling program is the one handed over (it
  // replaces the tracks), else the tracks and pad outlines.
  job.Pipeline.Start(kGerberPostprocessor, job.Path, false);
  // DrillPads comes from job.Settings, which only the dialog lambda fills; without a dialog it
  // keeps its default.
  const bool read = job.Settings.DrillPads ? ReadGerberHoles(job.Text, options, job.Pipeline)
                                           : ReadGerberTracks(job.Text, options, job.Pipeline);
  return Conclude(job, read, {});
}

bool ImportNcDrill(ImportJob& job) {
  const NcDrillTools tools = NcDrillToolRows(job.Text);
  // A file with no tool rows fails before any dialog or pipeline start.
  if (tools.Rows == 0) {
    job.Message = std::string(kNcDrillNotValid);
    return false;
  }
  NcDrillOpeningPens(job.Area.Pens, tools);
  if (job.Dialog && !job.Dialog(ImportMode::NcDrill, NcDrillRowNames(tools.Rows))) {
    job.Message = "Cancelled";
    return false;
  }
  NcDrillOptions options;
  options.Pens = job.Area.Pens;
  options.BlankY = job.Area.Settings.BlankY;
  job.Pipeline.Start(kNcDrillPostprocessor, job.Path, false);
  return Conclude(job, ReadNcDrill(job.Text, options, job.Pipeline), {});
}

// The readers by format. A format without a line here fails with "The
// <format> reader is not built yet".
constexpr FormatReader kReaders[] = {
    {Format::Ascii, kAsciiTitle, &ImportAscii},
    {Format::Hpgl, kHpglPostprocessor, &ImportHpgl},
    {Format::Dxf, kDxfPostprocessor, &ImportDxf},
    {Format::Gerber, kGerberPostprocessor, &ImportGerber},
    {Format::NcDrill, kNcDrillPostprocessor, &ImportNcDrill},
};

// Read in binary, so the bytes reach the readers unchanged; a stream gone bad during the copy
// yields no text.
std::optional<std::string> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

}  // namespace

const FormatReader* ReaderFor(Format format) {
  // Linear search over kReaders; null means the format has no reader yet.
  for (const FormatReader& reader : kReaders) {
    if (reader.Of == format) return &reader;
  }
  return nullptr;
}

ImportOutcome ImportIntoWindow(cnc::CncProgramEditor& window, const ImportRequest& request,
                               core::Progress& progress) {
  ImportOutcome outcome;
  const Machine machine = window.IsLathe() ? Machine::Lathe : Machine::Mill;
  std::error_code ec;
  const std::optional<std::string> text =
      std::filesystem::is_regular_file(request.Path, ec) ? ReadWhole(request.Path) : std::nullopt;
  if (!text) {
    outcome.Outcome = ImportOutcome::Result::Unreadable;
    outcome.Message = "Cannot read " + request.Path;
    return outcome;
  }
  outcome.FormatFound = Recognise(*text, machine, request.Chosen);
  if (!outcome.FormatFound) {
    outcome.Message = "Unknown format";
    return outcome;
  }
  const FormatReader* reader = ReaderFor(*outcome.FormatFound);
  if (reader == nullptr) {
    outcome.Message = "The " + std::string(FormatName(*outcome.FormatFound)) + " reader is not built yet";
    return outcome;
  }
  cnc::CncTransferArea& area = *window.TransferArea();
  // "CopyD" runs before the pipeline is built on the same transfer area.
  window.RunCommand("CopyD");
  ImportPipeline pipeline(machine, area, progress);
  ImportJob job{*text, request.Path, machine, area, pipeline,          {}, request.LatheSizes,
                {},    {},           {},      {},   request.FontFolder};
  // The fields open on the area's values and the mode's rows. A request dialog returning false
  // cancels. Otherwise the fields are applied to the area and kept in job.Settings for the
  // reader's use.
  job.Dialog = [&](ImportMode mode, std::vector<std::string> rows) {
    ImportSettings fields = ImportSettings::Open(mode, area, std::move(rows));
    if (request.Dialog && !request.Dialog(fields)) return false;
    fields.Apply(area);
    job.Settings = fields;
    return true;
  };
  const bool done = reader->Read(job);
  // Only DXF warnings carry a title (the DXF error title); the others get an empty one.
  for (const std::string& warning : job.Warnings)
    outcome.Warnings.emplace_back(
        warning, outcome.FormatFound == Format::Dxf ? std::string(kDxfErrorTitle) : std::string());
  outcome.MessageTitle = job.MessageTitle;
  outcome.Report = pipeline.Report();
  outcome.Report.Format = std::string(FormatName(*outcome.FormatFound));
  // On failure "Get" is never run, and the area is reset to no blocks and a single empty comment.
  if (!done) {
    outcome.Message = job.Message.empty() ? pipeline.Message() : job.Message;
    area.Blocks.clear();
    area.Comments.assign(1, std::string());
    return outcome;
  }
  // The block count is taken before "Get" and before the area is cleared.
  outcome.Blocks = static_cast<long long>(area.Blocks.size());
  outcome.ProgramPath = pipeline.ProgramPath();
  window.RunCommand("Get");
  // The block transfer area is discarded with the move list.
  area.Blocks.clear();
  area.Comments.assign(1, std::string());
  outcome.Outcome = ImportOutcome::Result::Done;
  return outcome;
}

const char* WhatWord(ImportReport::What what) {
  switch (what) {
    case ImportReport::What::Skipped: return "skipped";
    case ImportReport::What::Approximated: return "approximated";
    case ImportReport::What::Fitted: return "fitted";
  }
  // Reached only by a value outside the three named actions.
  return "";
}

std::string ReportText(const ImportReport& report) {
  std::ostringstream out;
  if (!report.Units.empty()) out << "Units: " << report.Units << '\n';
  for (const auto& [kind, n] : report.Converted) out << "Converted: " << kind << " " << n << '\n';
  for (const auto& issue : report.Issues) {
    out << WhatWord(issue.Action) << ": " << issue.Kind << " x" << issue.Count << ", " << issue.Why
        << " (lines";
    for (const long long place : issue.Places) out << ' ' << place;
    out << ")\n";
  }
  return out.str();
}

}  // namespace teska::imports
