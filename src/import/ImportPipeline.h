// The pipeline behind every reader: the move list and its comment list, the
// start of a program, Emit with its repeat rule and the grid's row limit, the
// finish (a mill's moves become blocks as they are; a lathe profile is fitted
// into the blank first), progress, and the import report.
//
// Mill coordinate mapping: a move's words become the block's words one to one
// (X to X, Y to Y, I to I, J to J), in counts, with no mirroring or shift here.
// The readers place the drawing in machine coordinates (X to the right, Y away
// from the operator, as the mill drawing shows them) and give arcs the G code
// of their turn in those coordinates (G02 clockwise, G03 counter-clockwise),
// with I and J as magnitudes: the mill interpreter finds the centre from the
// direction of travel, so an arc only resolves when its G code matches its
// turn. A word beyond the 16-bit range of a block is limited to it, with an
// entry in the report; it is never wrapped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cnc/CncProgram.h"
#include "cnc/CncTransferArea.h"
#include "import/ImportMove.h"

namespace teska::core {
class Progress;
}

namespace teska::imports {

// The most rows a program grid holds.
inline constexpr long long kMaxProgramRows = 32767;

// Counts per unit of the two program units.
inline constexpr float kMetricScale = 0.0075F;
inline constexpr float kImperialScale = 0.0002952755905511811F;

enum class Machine { Mill, Lathe };

// How a lathe profile is fitted into the blank, and the two mirror flags.
struct LatheFitting {
  bool ScaleToFit = false;
  bool MirrorX = false;  // "Mirror about X axis"
  bool MirrorY = false;  // "Mirror about Y axis"
};

class ImportPipeline final : public ImportTarget {
 public:
  // area: the exchange areas of the CNC windows; its pens and current settings
  // are the ones the import works with (the window's, after "CopyD"), and the
  // finish leaves the program's blocks in it for the window's "Get".
  ImportPipeline(Machine machine, cnc::CncTransferArea& area, core::Progress& progress);

  // Start a program: empties the lists, shows the progress window titled after
  // the importer, and builds the first move: for a lathe (unless profileMove
  // is off) a G25 "Profile imported from " + path move first; then the move
  // being built gets G71 "Metric" or G70 "Imperial" by the Metric setting.
  void Start(std::string_view title, std::string_view path, bool profileMove = true);
  // Emits the move being built at once (the lathe DXF and HPGL readers).
  bool EmitStart() { return Emit(); }

  ImportMove& Move() override { return m_move; }
  bool Emit() override;
  bool EmitKeepingRepeats() override;
  void Comment(std::string_view text) override;
  void Progress(double fraction) override;
  ImportReport& Report() override { return m_report; }
  void At(SourcePlace place) override { m_place = place.Number; }

  // Finish: emits the last move and leaves the program's blocks (with their
  // comments) in the transfer area, fitting a lathe profile first when fitting
  // is given. False when the program would not fit the grid (the message says
  // how many rows it needs); the transfer area's blocks are then left empty.
  bool Finish(const LatheFitting* fitting = nullptr);
  // Ends a failed import: the progress window goes, the lists are discarded.
  void Fail(std::string message);

  // The move list (entry 1 is the first: Moves()[0]) and its comments
  // (element 0 is "no comment").
  const std::vector<ImportMove>& Moves() const { return m_moves; }
  const std::vector<std::string>& Comments() const { return m_comments; }
  // Moves emitted, also those beyond the grid's limit that were only counted.
  long long MoveCount() const { return m_count; }
  const std::string& Message() const { return m_message; }
  // The file name the program is offered to be saved as: the source's path
  // with the extension ".NCM" or ".NCL". Only a suggestion for the Save As
  // dialog, which asks before replacing a file; it is never written to.
  const std::string& ProgramPath() const { return m_programPath; }
  Machine MachineOf() const { return m_machine; }

 private:
  bool Close(bool dropRepeats);
  void FitProfile(const LatheFitting& fitting);
  void ToBlocks(bool lathe);
  std::int16_t Limit(std::int32_t value, const char* word, long long place);
  bool Repeats(const ImportMove& m) const;

  Machine m_machine;
  cnc::CncTransferArea& m_area;
  core::Progress& m_progress;
  ImportMove m_move;
  std::vector<ImportMove> m_moves;
  std::vector<long long> m_places;  // the source place of each move
  std::vector<std::string> m_comments{std::string()};
  ImportReport m_report;
  long long m_count = 0;
  long long m_place = 0;
  bool m_hasLast = false;
  bool m_finishing = false;
  ImportMove m_last;  // the last emitted move, also when it was not kept
  std::string m_message;
  std::string m_programPath;
};

// The program path offered after an import: path with its extension replaced.
std::string ProgramPathFor(std::string_view path, Machine machine);

}  // namespace teska::imports
