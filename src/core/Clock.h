// Time as the program sees it. The desktop uses the system clock; tests use a
// fake one to run timed waits and midnight wrap-around without waiting.
#pragma once

#include <cstdint>

namespace teska::core {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since local midnight, 0 <= s < 86400 (the platform's Timer).
  virtual double SecondsSinceMidnight() const = 0;
  // Milliseconds from an arbitrary fixed start, never going back.
  virtual std::int64_t MonotonicMs() const = 0;
  virtual void SleepMs(int ms) = 0;
};

class SystemClock : public Clock {
 public:
  double SecondsSinceMidnight() const override;
  std::int64_t MonotonicMs() const override;
  void SleepMs(int ms) override;
};

// A clock that moves only when told to.
class FakeClock : public Clock {
 public:
  explicit FakeClock(double secondsSinceMidnight = 0.0) : m_seconds(secondsSinceMidnight) {}
  double SecondsSinceMidnight() const override { return m_seconds; }
  std::int64_t MonotonicMs() const override { return m_monotonicMs; }
  void SleepMs(int ms) override { Advance(ms / 1000.0); }
  void Advance(double seconds);
  void SetSecondsSinceMidnight(double s) { m_seconds = s; }

 private:
  double m_seconds;
  std::int64_t m_monotonicMs = 0;
};

}  // namespace teska::core
