/*
 * Implements the 5 per cent throttle and a Progress that records its output.
 * RecordingProgress::Begin resets its ProgressSteps, and Set stores only the values that Next
 * returns.
 */
#include "core/Progress.h"

#include <algorithm>

namespace teska::core {

std::optional<int> ProgressSteps::Next(int percent) {
  // After 10 has been drawn, 13 steps down to 10 and is skipped, while 15 is drawn. A 0 is drawn
  // every time it comes, and 150 is clamped to 100.
  const int step = std::clamp(percent, 0, 100) / 5 * 5;
  if (percent != 0 && step <= m_last) return std::nullopt;
  m_last = step;
  return step;
}

void RecordingProgress::Begin(std::string_view title) {
  Title = std::string(title);
  Shown = true;
  Drawn.clear();
  m_steps.Reset();
}

void RecordingProgress::Set(int percent) {
  if (const auto step = m_steps.Next(percent)) Drawn.push_back(*step);
}

void RecordingProgress::End() { Shown = false; }

}  // namespace teska::core
