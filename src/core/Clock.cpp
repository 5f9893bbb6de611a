/*
 * Reads the local wall-clock time and a steady millisecond counter, sleeps the calling thread, and
 * moves a fake clock's two readings together.
 */
#include "core/Clock.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

namespace teska::core {

double SystemClock::SecondsSinceMidnight() const {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  // Whole epoch seconds fall on second boundaries, so the millisecond remainder is the fraction
  // that tm_sec leaves out.
  const double frac =
      static_cast<double>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000) / 1000.0;
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + frac;
}

CalendarDate Clock::Today() const {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return {local.tm_mday, local.tm_mon + 1, local.tm_year + 1900};
}

std::int64_t SystemClock::MonotonicMs() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SystemClock::SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void FakeClock::Advance(double seconds) {
  // fmod keeps the sign of its first argument, so a negative result is moved into 0..86400; 86399
  // plus 2 gives 1.
  m_seconds = std::fmod(m_seconds + seconds, 86400.0);
  if (m_seconds < 0) m_seconds += 86400.0;
  m_monotonicMs += static_cast<std::int64_t>(std::llround(seconds * 1000.0));
}

}  // namespace teska::core
