// The mill program interpreter: executes a part program block by block with
// the machine's modal state (motion code, programmed position, feed, speed,
// tool, dwell), absolute or incremental programming, a zero-datum shift,
// subroutine calls, loops and the engraving of text in the stroke font. The
// mill compiler and the graphical simulation both drive it through Step.
//
// Positions are machine counts (0.0075 mm). A step does not allocate: the
// stacks and the engraving's vector list keep their storage between blocks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cnc/CncControlFlow.h"
#include "cnc/CncProgram.h"
#include "cnc/StrokeFont.h"

namespace teska::cnc {

struct CncTransferArea;

// Machine limits in counts.
inline constexpr int kMillMaxX = 27093;  // 203.2 mm
inline constexpr int kMillMaxY = 13547;  // 101.6 mm
inline constexpr int kMillMaxZ = 10160;  // 76.2 mm
// How many blocks a simulation executes before it stops: loops nested a few
// deep with thousands of repeats each would otherwise run for hours.
inline constexpr long long kMillBlockLimit = 50'000'000;

// Where the interpreter's messages go: message boxes on the desktop, a list
// headless.
class MillMessageSink {
 public:
  virtual ~MillMessageSink() = default;
  virtual void Message(std::string_view text) = 0;
  // A Retry/Cancel question; true for Retry.
  virtual bool Retry(std::string_view text) = 0;
};

// The "Engrave" dialog: asks for the text of a G99 block that has none.
class EngraveTextSource {
 public:
  virtual ~EngraveTextSource() = default;
  // nullopt when no text can be had (headless, or the user gave none).
  virtual std::optional<std::string> AskText(int maxLength, std::string_view defaultText) = 0;
};

// Keeps every message in order. A Retry/Cancel question goes to AskRetry
// when there is one (a window asks the user, who has then seen it); without
// one it is kept as a message and answered with Cancel.
class MillMessageList : public MillMessageSink {
 public:
  void Message(std::string_view text) override { Messages.emplace_back(text); }
  bool Retry(std::string_view text) override {
    if (AskRetry) return AskRetry(text);
    Messages.emplace_back(text);
    return false;
  }
  std::vector<std::string> Messages;
  std::function<bool(std::string_view)> AskRetry;
};

// Keeps every message for a result and passes it on to the next sink (none:
// a Retry/Cancel question is answered with Cancel).
class MessageRelay final : public MillMessageSink {
 public:
  MessageRelay(MillMessageSink* next, std::vector<std::string>& kept) : m_next(next), m_kept(kept) {}
  void Message(std::string_view text) override {
    m_kept.emplace_back(text);
    if (m_next != nullptr) m_next->Message(text);
  }
  bool Retry(std::string_view text) override {
    m_kept.emplace_back(text);
    return m_next != nullptr && m_next->Retry(text);
  }

 private:
  MillMessageSink* m_next;
  std::vector<std::string>& m_kept;
};

// The modal block state; the interpreter keeps a saved copy of it as well.
struct MillModal {
  int Code = 0;  // current motion code, -1 none
  int X = 0;
  int Y = 0;
  int Z = 0;
  int I = 0;  // arc offsets, always magnitudes
  int J = 0;
  int F = 7;
  int S = 7;
  int T = 133;  // tool diameter, 1.00 mm
  int D = 0;
  int M = 0;  // M code of the current block, -1 none
};

struct MillPoint {
  int X = 0;
  int Y = 0;
  int Z = 0;
  bool operator==(const MillPoint&) const = default;
};

class MillInterpreter {
 public:
  // The program: its blocks (rows 1..n) and comment list. Both must outlive
  // the interpreter's use of them.
  MillInterpreter(std::span<const CncBlock> blocks, const std::vector<std::string>& comments);
  explicit MillInterpreter(const CncProgram& program);
  explicit MillInterpreter(const CncTransferArea& area);

  // The folder holding "Teska3.fnt" (the program's own folder).
  void SetFontFolder(std::filesystem::path folder) { m_fontFolder = std::move(folder); }
  // A font given directly (tests); the folder is then not looked at.
  void SetFont(const StrokeFont* font) { m_givenFont = font; }
  void SetMessages(MillMessageSink* sink) { m_sink = sink; }
  void SetTextSource(EngraveTextSource* source) { m_textSource = source; }
  // Stops a run after this many blocks (0: no limit), so that nested loops of
  // many repeats cannot keep a step busy for hours.
  void SetBlockLimit(long long limit) { m_blockLimit = limit; }

  // Executes block n (1 resets the whole state first) and, after blocks that
  // do not move, the following blocks up to the next motion. Returns the
  // number of the block executed (the caller goes on with that + 1), or 0
  // after an error message. Running off the end of the program returns the
  // last row with RanOffEnd set.
  int Step(int n);

  // Builds the vector list and scale factors of a text (UTF-8) as G99 does; width or
  // height -1 is not given. Returns the text's size in counts, or nullopt with
  // a message.
  struct TextSize {
    double Width = 0;
    double Height = 0;
  };
  std::optional<TextSize> LayOutText(std::string_view text, int font, int orientation, int width, int height);

  int RowCount() const { return static_cast<int>(m_blocks.size()); }
  const MillModal& Modal() const { return m_modal; }
  const MillModal& Saved() const { return m_saved; }
  const MillPoint& Position() const { return m_position; }
  const MillPoint& Previous() const { return m_previous; }
  // The drawing snaps positions just outside the limits back onto them.
  void SetPosition(const MillPoint& p) { m_position = p; }
  const MillPoint& Datum() const { return m_datum; }
  bool Incremental() const { return m_incremental; }
  bool Metric() const { return m_metric; }
  void SetMetric(bool on) { m_metric = on; }
  int DrillDepth() const { return m_drillDepth; }
  bool Engraving() const { return m_engraving; }
  // True after the last Step ran past the program's last row.
  bool RanOffEnd() const { return m_ranOffEnd; }
  // Blocks executed since Step(1), each repeat of a loop or call counted.
  long long BlocksExecuted() const { return m_blocksExecuted; }
  // The message that stopped the last step that returned 0.
  const std::string& Failure() const { return m_failure; }
  // True once the "Engrave" dialog was asked for a text.
  bool AskedForText() const { return m_askedForText; }
  const TextLayout& Layout() const { return m_layout; }
  double ScaleX() const { return m_sx; }
  double ScaleY() const { return m_sy; }

 private:
  enum class Next { Return, Continue, Fail };

  void Reset();
  const CncBlock& BlockAt(int n) const { return m_blocks[static_cast<std::size_t>(n - 1)]; }
  std::string Comment(const CncBlock& b) const;
  void Say(std::string_view text);
  int Fail(std::string text);
  int Overflow() { return Fail("An error has occured Overflow"); }
  int DivisionByZero() { return Fail("An error has occured Division by zero"); }
  // The block's integer parameter: the stored value times its unit scale, rounded.
  static int Parameter(const CncBlock& b, std::int16_t value);
  static double Millimetres(std::int16_t counts);
  bool Incremented(float& accumulated, std::int16_t counts, int limit, int n, int& modal);
  bool ToPosition(int modal, int datum, int& out) const;
  int EngraveStep(int n);
  int Engrave(int n, const CncBlock& b);
  const StrokeFont* Font(std::string& error);

  std::span<const CncBlock> m_blocks;
  const std::vector<std::string>* m_comments;
  std::filesystem::path m_fontFolder;
  const StrokeFont* m_givenFont = nullptr;
  StrokeFont m_loadedFont;
  bool m_fontLoaded = false;
  MillMessageSink* m_sink = nullptr;
  EngraveTextSource* m_textSource = nullptr;

  MillModal m_modal;
  MillModal m_saved;
  MillPoint m_position;
  MillPoint m_previous;
  MillPoint m_datum;
  bool m_incremental = false;
  float m_accX = 0;
  float m_accY = 0;
  float m_accZ = 0;
  int m_drillDepth = 0;
  bool m_metric = true;
  CncControlFlow m_flow;

  // Engraving.
  bool m_engraving = false;
  TextLayout m_layout;
  std::size_t m_vector = 0;
  double m_sx = 0;
  double m_sy = 0;
  int m_orientation = 1;
  int m_font = 1;
  int m_maxLength = 8;
  std::string m_defaultText;
  int m_startX = 0;
  int m_startY = 0;
  int m_cutDepth = 0;

  bool m_ranOffEnd = false;
  long long m_blocksExecuted = 0;
  long long m_blockLimit = kMillBlockLimit;
  std::string m_failure;
  bool m_askedForText = false;
};

}  // namespace teska::cnc
