// The progress window of long jobs (the CNC compilers, the importers): the job
// titles it, sets a percentage now and then and removes it when done. The
// window redraws only in steps of 5 per cent, which ProgressSteps decides.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace teska::core {

class Progress {
 public:
  virtual ~Progress() = default;
  // Shows the window with the job's title and an empty bar.
  virtual void Begin(std::string_view title) = 0;
  // The job has done percent of its work.
  virtual void Set(int percent) = 0;
  // Removes the window.
  virtual void End() = 0;
};

// Which percentages are drawn: a value is drawn, rounded down to a multiple of
// 5, when that exceeds the last value drawn, and 0 is always drawn. Values are
// kept to 0..100, so the bar never runs past its window.
class ProgressSteps {
 public:
  // Forgets what was drawn, for the next job.
  void Reset() { m_last = 0; }
  // The value to draw for percent, or nothing when the window stays as it is.
  std::optional<int> Next(int percent);
  int LastDrawn() const { return m_last; }

 private:
  int m_last = 0;
};

// For jobs run without a desktop.
class NullProgress final : public Progress {
 public:
  void Begin(std::string_view) override {}
  void Set(int) override {}
  void End() override {}
};

// Keeps what a window would have shown, for tests and the command line.
class RecordingProgress final : public Progress {
 public:
  void Begin(std::string_view title) override;
  void Set(int percent) override;
  void End() override;

  std::string Title;
  bool Shown = false;
  // Every value drawn, in order.
  std::vector<int> Drawn;

 private:
  ProgressSteps m_steps;
};

}  // namespace teska::core
