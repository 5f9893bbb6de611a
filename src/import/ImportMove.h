// What every importer writes into: the move being built, emitted one by one
// into the move list, comments attached to moves, progress, and the import
// report that says what became of every entity or command of the source.
// The readers (ASCII, HPGL, DXF, Gerber, NC drill) know only this target;
// the pipeline behind it keeps the move list, fits lathe profiles and hands
// the program over.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace teska::imports {

// A word of a move that is not given.
inline constexpr std::int32_t kNotGiven = -1;

// One entry of the move list: the fields of a CNC block with wider
// coordinates (counts of 0.0075 mm).
struct ImportMove {
  std::int16_t G = -1;
  std::int32_t X = kNotGiven;
  std::int32_t Y = kNotGiven;
  std::int32_t Z = kNotGiven;
  std::int32_t I = kNotGiven;  // arc centre offsets, magnitudes
  std::int32_t J = kNotGiven;
  std::int32_t K = kNotGiven;
  std::int16_t F = -1;  // feed index
  std::int16_t S = -1;  // speed index
  std::int16_t T = -1;  // tool size
  std::int16_t D = -1;  // dwell
  std::int16_t M = -1;
  float UnitScale = 0.0075F;
  std::int16_t PenIndex = -1;     // pen, layer or tool from this move on; -1 unchanged
  std::int16_t CommentIndex = 0;  // into the comment list; 0 none
  bool operator==(const ImportMove&) const = default;
};

// Where a report entry points in the source: a line number, or for a file
// without line breaks the number of the command.
struct SourcePlace {
  long long Number = 0;
};

// The import report: what was converted, and every entity or command that
// was fitted, approximated or skipped, grouped by kind and reason.
struct ImportReport {
  enum class What { Skipped, Approximated, Fitted };
  struct Issue {
    std::string Kind;  // "LWPOLYLINE", "PS", "G04", ...
    What Action = What::Skipped;
    std::string Why;
    long long Count = 0;
    std::vector<long long> Places;  // the first five
  };
  std::string Format;                          // "ASCII", "HPGL", "DXF", "Gerber", "NC drill"
  std::map<std::string, long long> Converted;  // by kind
  std::vector<Issue> Issues;                   // in order of first appearance
  std::string Units;                           // "mm", "inch", "assumed inch", "assumed mm"

  void Convert(std::string_view kind, long long n = 1) { Converted[std::string(kind)] += n; }
  // Adds one occurrence; the same kind, action and reason share one entry.
  void Note(std::string_view kind, What action, std::string_view why, SourcePlace place) {
    for (Issue& issue : Issues) {
      if (issue.Kind == kind && issue.Action == action && issue.Why == why) {
        ++issue.Count;
        if (issue.Places.size() < 5) issue.Places.push_back(place.Number);
        return;
      }
    }
    Issues.push_back({std::string(kind), action, std::string(why), 1, {place.Number}});
  }
};

// The pipeline as a reader sees it.
class ImportTarget {
 public:
  virtual ~ImportTarget() = default;
  // The move being built.
  virtual ImportMove& Move() = 0;
  // Closes the move being built and starts the next as a copy of it with F,
  // S, T, D, M, PenIndex and CommentIndex cleared; a move that repeats the
  // previous one exactly and changes no pen, tool or M code is dropped.
  // Moves past the most rows a program grid holds are counted but not kept,
  // so that the failed import can say how many rows it would need. False only
  // when the reader must stop (the pipeline has its message).
  virtual bool Emit() = 0;
  // Closes the move being built as it is, also when it repeats the previous
  // one (the ASCII import keeps every block), and starts the next as Emit does.
  virtual bool EmitKeepingRepeats() { return Emit(); }
  // Where the reader is in the source, for the report entries of the moves
  // emitted from here on.
  virtual void At(SourcePlace /*place*/) {}
  // Attaches a text to the move being built.
  virtual void Comment(std::string_view text) = 0;
  // How far the reader has come, 0..1 (the progress window).
  virtual void Progress(double fraction) = 0;
  virtual ImportReport& Report() = 0;
};

}  // namespace teska::imports
