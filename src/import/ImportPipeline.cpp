/*
 * Builds the move list that every reader emits into, then turns it into the program's blocks.
 * Start resets the lists and starts the unit move, with a G25 profile move before it for a lathe
 * when profileMove is on. Readers fill Move(), call Comment and Emit for each move, and end with
 * Finish, or with Fail on error. Close keeps each closed move as the copy the next one starts
 * from, so G and coordinates carry over while one-shot words are cleared. Finish fails when more
 * moves were emitted than the grid holds. Otherwise it can fit a lathe profile into the blank,
 * which may shrink the blank in the shared settings, and writes the blocks and comments through
 * Limit.
 */
#include "import/ImportPipeline.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "core/Numbers.h"
#include "core/Progress.h"

namespace teska::imports {

namespace {

// The rapid, feed, both arc codes and 81 to 83; only moves with these codes count towards a
// profile's extents.
bool IsMoveCode(std::int16_t g) { return (g >= 0 && g <= 3) || (g >= 81 && g <= 83); }

// Rounds half to even and saturates at the int32 range; a NaN fails the first test and becomes the
// lowest value.
std::int32_t RoundCounts(double v) {
  const double r = core::RoundHalfEven(v);
  if (!(r > -2147483648.0)) return std::numeric_limits<std::int32_t>::min();
  if (!(r < 2147483647.0)) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(r);
}

}  // namespace

// Example: "dir.v2/part.plt" for a lathe gives "dir.v2/part.NCL"; in "dir.v2/part" the last dot
// lies before the slash, so ".NCM" or ".NCL" is only appended.
std::string ProgramPathFor(std::string_view path, Machine machine) {
  std::string result(path);
  const std::size_t slash = result.find_last_of("/\\");
  const std::size_t dot = result.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) result.erase(dot);
  result += machine == Machine::Lathe ? ".NCL" : ".NCM";
  return result;
}

ImportPipeline::ImportPipeline(Machine machine, cnc::CncTransferArea& area, core::Progress& progress)
    : m_machine(machine), m_area(area), m_progress(progress) {}

void ImportPipeline::Start(std::string_view title, std::string_view path, bool profileMove) {
  m_moves.clear();
  m_places.clear();
  // Element 0 stands for "no comment", so the first real comment gets index 1.
  m_comments.assign(1, std::string());
  m_count = 0;
  m_place = 0;
  m_hasLast = false;
  m_message.clear();
  m_programPath = ProgramPathFor(path, m_machine);
  m_progress.Begin(title);
  const bool metric = m_area.Settings.Metric != 0;
  const float scale = metric ? kMetricScale : kImperialScale;
  m_move = ImportMove{};
  m_move.UnitScale = scale;
  // The G25 move goes out through EmitKeepingRepeats so it is always kept, and the move after it
  // is rebuilt from scratch so none of its words or its comment carry over.
  if (m_machine == Machine::Lathe && profileMove) {
    m_move.G = 25;
    Comment("Profile imported from " + std::string(path));
    EmitKeepingRepeats();
    m_move = ImportMove{};
    m_move.UnitScale = scale;
  }
  // The unit move is only being built here: the reader's first Emit closes it, together with any
  // words the reader set on it before then.
  m_move.G = metric ? 71 : 70;
  Comment(metric ? "Metric" : "Imperial");
}

// Only G, the six coordinate words and the absence of pen, tool and M changes are compared; F, S,
// D and the comment do not stop a move from counting as a repeat.
bool ImportPipeline::Repeats(const ImportMove& m) const {
  return m_hasLast && m.G == m_last.G && m.X == m_last.X && m.Y == m_last.Y && m.Z == m_last.Z &&
         m.I == m_last.I && m.J == m_last.J && m.K == m_last.K && m.PenIndex == -1 && m.T == -1 && m.M == -1;
}

// Always returns true; the row limit is only enforced at Finish.
bool ImportPipeline::Close(bool dropRepeats) {
  if (dropRepeats && Repeats(m_move)) {
    // The move started at the finish comes from no entity of the source.
    if (!m_finishing)
      m_report.Note("move", ImportReport::What::Skipped, "repeats the move before it", {m_place});
  } else {
    ++m_count;
    // Moves beyond the limit still raise m_count and become m_last, so repeat detection and the
    // row count in Finish's message stay exact.
    if (m_count <= kMaxProgramRows) {
      m_moves.push_back(m_move);
      m_places.push_back(m_place);
    }
    m_last = m_move;
    m_hasLast = true;
  }
  // The next move inherits G, the coordinates, I, J, K and UnitScale, so readers set only what
  // changes.
  ImportMove next = m_move;
  next.F = next.S = next.T = next.D = next.M = -1;
  next.PenIndex = -1;
  next.CommentIndex = 0;
  m_move = next;
  return true;
}

bool ImportPipeline::Emit() { return Close(true); }
bool ImportPipeline::EmitKeepingRepeats() { return Close(false); }

void ImportPipeline::Comment(std::string_view text) {
  // A second Comment on the same move replaces the first in its slot instead of adding a new one.
  if (m_move.CommentIndex > 0 && static_cast<std::size_t>(m_move.CommentIndex) < m_comments.size()) {
    m_comments[static_cast<std::size_t>(m_move.CommentIndex)] = std::string(text);
    return;
  }
  // The comments of moves that are only counted are not kept.
  if (m_comments.size() > static_cast<std::size_t>(kMaxProgramRows)) return;
  // With the cap above, the list holds at most 32768 entries including element 0, so every index
  // fits the int16 CommentIndex.
  m_comments.emplace_back(text);
  m_move.CommentIndex = static_cast<std::int16_t>(m_comments.size() - 1);
}

void ImportPipeline::Progress(double fraction) {
  // A NaN or negative fraction shows 0 and anything above 1 shows 100; example: 0.567 gives 56
  // after truncation.
  if (!(fraction >= 0)) fraction = 0;
  m_progress.Set(static_cast<int>(std::min(fraction, 1.0) * 100.0));
}

// m_count and the report are left as they are; callers read the text back through Message().
void ImportPipeline::Fail(std::string message) {
  m_message = std::move(message);
  m_moves.clear();
  m_places.clear();
  m_comments.assign(1, std::string());
  m_progress.End();
}

bool ImportPipeline::Finish(const LatheFitting* fitting) {
  // The flag keeps the final, unchanged move out of the report when Emit drops it as a repeat.
  m_finishing = true;
  Emit();
  m_finishing = false;
  m_area.Blocks.clear();
  m_area.Comments.assign(1, std::string());
  // Example: 40000 emitted moves give "The imported program needs 40000 rows; …", even though only
  // 32767 of them were kept.
  if (m_count > kMaxProgramRows) {
    Fail("The imported program needs " + std::to_string(m_count) + " rows; a CNC program holds at most " +
         std::to_string(kMaxProgramRows) + ".");
    return false;
  }
  Progress(1.0);
  // A lathe without fitting, like any mill, takes the mill mapping in ToBlocks, with no axis swap.
  const bool fitted = m_machine == Machine::Lathe && fitting != nullptr;
  if (fitted) FitProfile(*fitting);
  ToBlocks(fitted);
  m_moves.clear();
  m_places.clear();
  m_comments.assign(1, std::string());
  m_progress.End();
  return true;
}

// Example: an X of 40000 counts becomes 32767, with a Fitted entry for "X" at the move's source
// place; each clamp adds one occurrence to that entry.
std::int16_t ImportPipeline::Limit(std::int32_t value, const char* word, long long place) {
  if (value >= -32768 && value <= 32767) return static_cast<std::int16_t>(value);
  m_report.Note(word, ImportReport::What::Fitted,
                value > 0 ? "beyond the block range, limited to 32767 counts"
                          : "beyond the block range, limited to -32768 counts",
                {place});
  return value > 0 ? std::int16_t{32767} : std::int16_t{-32768};
}

void ImportPipeline::ToBlocks(bool lathe) {
  m_area.Blocks.reserve(m_moves.size());
  for (std::size_t n = 0; n < m_moves.size(); ++n) {
    const ImportMove& m = m_moves[n];
    const long long place = n < m_places.size() ? m_places[n] : 0;
    cnc::CncBlock b;
    b.G = m.G;
    b.UnitScale = m.UnitScale;
    // The lathe branch carries only G, UnitScale, the coordinates and the comment; F, S, T, D, M
    // and PenIndex stay as a default CncBlock has them.
    if (lathe) {
      // The profile's X runs along the lathe's axis (Z), its Y is the radius.
      b.X = Limit(m.Y, "Y", place);
      b.Z = Limit(m.X, "X", place);
      b.I = Limit(m.J, "J", place);
      b.K = Limit(m.I, "I", place);
    } else {
      b.X = Limit(m.X, "X", place);
      b.Y = Limit(m.Y, "Y", place);
      b.Z = Limit(m.Z, "Z", place);
      b.I = Limit(m.I, "I", place);
      b.J = Limit(m.J, "J", place);
      b.K = Limit(m.K, "K", place);
      b.F = m.F;
      b.S = m.S;
      b.T = m.T;
      b.D = m.D;
      b.M = m.M;
      b.PenIndex = m.PenIndex;
    }
    // Only non-empty comments are copied, appended after the area's empty element 0, so block
    // comment indices start at 1.
    if (m.CommentIndex > 0 && static_cast<std::size_t>(m.CommentIndex) < m_comments.size() &&
        !m_comments[static_cast<std::size_t>(m.CommentIndex)].empty()) {
      m_area.Comments.push_back(m_comments[static_cast<std::size_t>(m.CommentIndex)]);
      b.CommentIndex = static_cast<std::int32_t>(m_area.Comments.size() - 1);
    }
    m_area.Blocks.push_back(b);
  }
}

void ImportPipeline::FitProfile(const LatheFitting& fitting) {
  std::vector<ImportMove>& moves = m_moves;
  if (moves.empty()) return;
  // 1. A closing rapid move without coordinates stays where the profile ended.
  if (moves.size() >= 2) {
    ImportMove& last = moves.back();
    if (last.G == 0 && last.X == kNotGiven && last.Y == kNotGiven) {
      last.X = moves[moves.size() - 2].X;
      last.Y = moves[moves.size() - 2].Y;
    }
  }
  // 2. The extents of the profile.
  std::optional<double> xmin, xmax, ymin, ymax;
  for (const ImportMove& m : moves) {
    if (!IsMoveCode(m.G)) continue;
    if (m.X != kNotGiven) {
      xmin = std::min(xmin.value_or(m.X), double(m.X));
      xmax = std::max(xmax.value_or(m.X), double(m.X));
    }
    if (m.Y != kNotGiven) {
      ymin = std::min(ymin.value_or(m.Y), double(m.Y));
      ymax = std::max(ymax.value_or(m.Y), double(m.Y));
    }
  }
  // With no coordinates on any motion move, nothing is fitted and the moves are written as they
  // were read.
  if (!xmin && !ymin) {
    m_report.Note("profile", ImportReport::What::Skipped, "no moves to fit into the blank", {0});
    return;
  }
  // An axis with no values gets the extent 0..0, so the fitting below still works on the other
  // axis.
  if (!xmin) xmin = xmax = 0.0;
  if (!ymin) ymin = ymax = 0.0;
  cnc::CncCurrentSettings& s = m_area.Settings;
  const double width = *xmax - *xmin;
  const double height = *ymax - *ymin;
  double sx = 1;
  double sy = 1;
  double xo = 0;
  double yo = 0;
  bool scale = fitting.ScaleToFit;
  if (!scale) {
    const bool inside = *xmin >= 0 && *ymin >= 0 && *xmax <= s.BlankX && *ymax <= s.BlankY;
    if (!inside) {
      // A profile too wide or too tall for the blank switches to scaling even though ScaleToFit is
      // off.
      if (width > s.BlankX || height > s.BlankY) {
        m_report.Note("profile", ImportReport::What::Fitted, "Travel out of bounds, scaling", {0});
        scale = true;
      } else {
        // Only the axis that lies outside is shifted, so its low edge lands at 0; example: X from
        // -500 to 2000 with BlankX 26667 gives xo -500, and X then runs 0..2500.
        if (*xmin < 0 || *xmax > s.BlankX) xo = *xmin;
        if (*ymin < 0 || *ymax > s.BlankY) yo = *ymin;
        m_report.Note("profile", ImportReport::What::Fitted, "shifted into the blank", {0});
      }
    }
  }
  if (scale) {
    xo = *xmin;
    yo = *ymin;
    // A profile without width or height (a single point, a straight line along
    // one axis) is scaled by the factor of the other axis, or not at all.
    if (width <= 0 && height <= 0) {
      m_report.Note("profile", ImportReport::What::Fitted, "a single point: not scaled", {0});
    } else if (width <= 0) {
      sx = sy = s.BlankY / height;
      m_report.Note("profile", ImportReport::What::Fitted, "no width: scaled by its height", {0});
    } else if (height <= 0) {
      sx = sy = s.BlankX / width;
      m_report.Note("profile", ImportReport::What::Fitted, "no height: scaled by its width", {0});
    } else {
      sx = s.BlankX / width;
      sy = s.BlankY / height;
      // Factors equal to three decimals are kept as they are. Otherwise the larger factor is
      // reduced to the smaller so the profile keeps its shape, and the blank shrinks along that
      // axis in the shared settings. Example: width 10000, height 2000, blank 26667 by 13333: sx
      // 2.6667, sy 6.6665, so sy becomes 2.6667 and BlankY becomes round(5333.4) = 5333.
      if (std::trunc(sx * 1000) != std::trunc(sy * 1000)) {
        if (sx > sy) {
          sx = sy;
          s.BlankX = static_cast<std::int16_t>(std::clamp(core::RoundHalfEven(width * sx), 1.0, 32767.0));
        } else {
          sy = sx;
          s.BlankY = static_cast<std::int16_t>(std::clamp(core::RoundHalfEven(height * sy), 1.0, 32767.0));
        }
      }
    }
  }
  // 5. Every move into the blank, mirrored as the flags say.
  const auto mapX = [&](std::int32_t x) {
    // Both maps read the blank after any shrink above; MirrorX flips X across BlankX.
    const double v = (x - xo) * sx;
    return RoundCounts(fitting.MirrorX ? s.BlankX - v : v);
  };
  const auto mapY = [&](std::int32_t y) {
    // Y is flipped by default and MirrorY leaves it unflipped; example: BlankY 13333, y - yo 1000
    // and sy 1 give 12333 without MirrorY.
    const double v = (y - yo) * sy;
    return RoundCounts(fitting.MirrorY ? v : s.BlankY - v);
  };
  std::optional<std::int32_t> prevX, prevY;
  for (std::size_t n = 0; n < moves.size(); ++n) {
    ImportMove& m = moves[n];
    const bool arc = m.G == 2 || m.G == 3;
    if (arc || m.G == 0 || m.G == 1 || (m.G >= 81 && m.G <= 83)) {
      if (m.X != kNotGiven) m.X = mapX(m.X);
      if (m.Y != kNotGiven) m.Y = mapY(m.Y);
      if (arc) {
        // Each mirror reverses the arc's turn by swapping 2 and 3; with both flags set, the code
        // ends up as it was.
        if (fitting.MirrorX) m.G = static_cast<std::int16_t>(5 - m.G);
        if (fitting.MirrorY) m.G = static_cast<std::int16_t>(5 - m.G);
        if (m.I != kNotGiven) m.I = RoundCounts(std::abs(m.I * sx));
        if (m.J != kNotGiven) m.J = RoundCounts(std::abs(m.J * sy));
        // An offset that is not given counts as 0 in the test below.
        const std::int32_t i = std::max(m.I, 0);
        const std::int32_t j = std::max(m.J, 0);
        // An arc becomes a straight feed move when both offsets are under 66 counts, either offset
        // is over 32000, or its end shares the previous X or Y.
        if ((i < 66 && j < 66) || i > 32000 || j > 32000 || (prevX && m.X == *prevX) ||
            (prevY && m.Y == *prevY)) {
          m.G = 1;
          m_report.Note("arc", ImportReport::What::Approximated,
                        "too small, too large or flat: a straight move",
                        {n < m_places.size() ? m_places[n] : 0});
        }
      }
    }
    // The previous end point is tracked over every move, in mapped counts.
    if (m.X != kNotGiven) prevX = m.X;
    if (m.Y != kNotGiven) prevY = m.Y;
  }
  // 6. Words that repeat the last one given are dropped.
  std::optional<std::int16_t> lastG;
  std::optional<std::int32_t> lastX, lastY;
  bool first = true;
  for (ImportMove& m : moves) {
    // The profile and unit moves lose their coordinates and reset the memory, so the next motion
    // move writes every word again.
    if (m.G == 25 || m.G == 70 || m.G == 71) {
      m.X = m.Y = kNotGiven;
      m.I = m.J = kNotGiven;
      lastG.reset();
      lastX.reset();
      lastY.reset();
      first = false;
      continue;
    }
    const bool arc = m.G == 2 || m.G == 3;
    if (!first) {
      const std::int16_t g = m.G;
      // g keeps the code from before the drop, so lastG follows the modal G even when this move's
      // copy is removed.
      if (g != -1 && lastG && g == *lastG) m.G = -1;
      if (m.X != kNotGiven && lastX && m.X == *lastX) m.X = kNotGiven;
      if (m.Y != kNotGiven && lastY && m.Y == *lastY) m.Y = kNotGiven;
      if (g != -1) lastG = g;
    } else if (m.G != -1) {
      lastG = m.G;
    }
    if (!arc) m.I = m.J = kNotGiven;
    first = false;
    // The last value given, also when this move's copy of it was dropped.
    if (m.X != kNotGiven) lastX = m.X;
    if (m.Y != kNotGiven) lastY = m.Y;
  }
}

}  // namespace teska::imports
