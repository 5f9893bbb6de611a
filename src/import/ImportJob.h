// One import into a CNC program window, from the chosen file to the window's
// "Get": recognition, the reader of the format (from the table of readers),
// the import dialog's fields, and the hand-over. A failed import leaves the
// window's program as it was.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/HpglReader.h"
#include "import/ImportPipeline.h"
#include "import/ImportSettings.h"
#include "import/Recognition.h"

namespace teska::cnc {
class CncProgramEditor;
}

namespace teska::imports {

// What a reader works with.
struct ImportJob {
  std::string_view Text;  // the whole file
  std::string Path;       // as chosen, not changed
  Machine MachineKind = Machine::Mill;
  cnc::CncTransferArea& Area;  // the window's pens and settings (after "CopyD")
  ImportPipeline& Pipeline;
  // Opens the import dialog in mode with the grid's rows (the file's layers,
  // tools, apertures; the plotter pens when empty): the fields it shows,
  // changed as the user changes them, become the current settings and pens
  // (OK). False: Cancel, the import ends with no change.
  std::function<bool(ImportMode mode, std::vector<std::string> rows)> Dialog;
  // The lathe's HPGL dialog: changes the sizes as the user does before OK
  // (the dialog has no Cancel). Unset: the sizes as it opens.
  std::function<void(HpglLatheSizes&)> LatheSizes;
  // The dialog's last fields (the mirror flags among them).
  ImportSettings Settings;
  std::string Message;
  // The title of the message box that shows Message (the importer's own
  // when empty).
  std::string MessageTitle;
  // Messages shown while the import went on.
  std::vector<std::string> Warnings;
  // Where the engraving font is (texts are laid out with it).
  std::filesystem::path FontFolder;
};

// A reader: reads job.Text through job.Pipeline, from Start to Finish; false
// with job.Message when the import failed (the pipeline's Fail was called).
using ReaderFunction = bool (*)(ImportJob& job);

struct FormatReader {
  Format Of;
  std::string_view Title;  // the progress window's title
  ReaderFunction Read;
};

// The reader of a format, or null when it is not built yet.
const FormatReader* ReaderFor(Format format);

// What the user asked for.
struct ImportRequest {
  std::string Path;
  // The file dialog's filter, the tie-break of recognition.
  std::optional<Format> Chosen;
  // Changes the dialog's fields as the user does before OK; false: Cancel.
  // Unset: the fields as the dialog opens, taken with OK.
  std::function<bool(ImportSettings&)> Dialog;
  // The lathe's HPGL dialog, as ImportJob::LatheSizes.
  std::function<void(HpglLatheSizes&)> LatheSizes;
  // Where the engraving font is; the session sets it.
  std::filesystem::path FontFolder;
};

struct ImportOutcome {
  enum class Result { Done, Failed, Unreadable };
  Result Outcome = Result::Failed;
  std::string Message;
  // The title for Message; empty: the format's.
  std::string MessageTitle;
  // Messages shown while the import went on ("Un-supported entities have
  // been ignored", …), each with its title.
  std::vector<std::pair<std::string, std::string>> Warnings;
  std::optional<Format> FormatFound;
  ImportReport Report;
  long long Blocks = 0;
  // The file name offered for saving the program (Save As asks before it
  // replaces a file).
  std::string ProgramPath;
};

// Imports the file into the window: its program, pens and settings are
// replaced through "Get" when the import is done, and left as they were
// otherwise.
ImportOutcome ImportIntoWindow(cnc::CncProgramEditor& window, const ImportRequest& request,
                               core::Progress& progress);

// "skipped", "approximated" or "fitted".
const char* WhatWord(ImportReport::What what);
// The report as lines of text: the units, what was converted by kind, and
// every entry with its count, reason and first places in the source.
std::string ReportText(const ImportReport& report);

}  // namespace teska::imports
