// The estimated machining time of a program run: what the machine spends on
// feed moves, rapids, spindle-synchronised thread passes and dwells. Tool
// changes, clamping and the operator's pauses are not counted.
//
// The feed table's index i moves the tool along its path at 50·(i + 1)
// mm/min (the rate its timer value gives). Rapids step every axis at the
// fastest of those rates at once, so the longest axis decides. A thread pass
// advances one pitch per spindle turn.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace teska::cnc {

class CycleClock {
 public:
  static constexpr double kCountsPerMillimetre = 400.0 / 3.0;
  static constexpr int kTopFeedIndex = 9;

  // Path speed of a feed index, counts per second.
  static double FeedRate(int feedIndex) {
    const int i = std::clamp(feedIndex, 0, kTopFeedIndex);
    return 50.0 * (i + 1) * kCountsPerMillimetre / 60.0;
  }
  static double RapidRate() { return FeedRate(kTopFeedIndex); }

  void Reset() { m_seconds = 0; }
  // A feed move of the given path length in counts.
  void Feed(double counts, int feedIndex) { m_seconds += std::abs(counts) / FeedRate(feedIndex); }
  // A rapid by the given distances in counts.
  void Rapid(long long dx, long long dy, long long dz) {
    const long long longest = std::max({std::llabs(dx), std::llabs(dy), std::llabs(dz)});
    m_seconds += static_cast<double>(longest) / RapidRate();
  }
  // A thread pass of length counts at pitch counts per turn, rpm turns a minute.
  void Thread(double length, double pitch, double rpm) {
    if (rpm > 0 && pitch > 0) m_seconds += std::abs(length) / (pitch * rpm / 60.0);
  }
  void Dwell(double seconds) { m_seconds += std::max(0.0, seconds); }
  double Seconds() const { return m_seconds; }

 private:
  double m_seconds = 0;
};

// "12.5 s" under a minute, else "4:12" or "1:05:03".
inline std::string CycleTimeText(double seconds) {
  const long long whole = std::llround(std::max(0.0, seconds));
  char text[40];
  if (whole < 60) {
    // Tenths by integers: the same text whatever the locale's decimal mark.
    const long long tenths = std::llround(std::max(0.0, seconds) * 10);
    std::snprintf(text, sizeof text, "%lld.%lld s", tenths / 10, tenths % 10);
  } else if (whole < 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  }
  return text;
}

}  // namespace teska::cnc
