// Time as the program sees it. The desktop uses the system clock; tests use a
// fake one to run timed waits and midnight wrap-around without waiting.
#pragma once

#include <cstdint>

namespace teska::core {

// A day of the calendar, as the local time gives it.
struct CalendarDate {
  int Day = 1;    // 1..31
  int Month = 1;  // 1..12
  int Year = 2000;
  bool operator==(const CalendarDate&) const = default;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Today's date (local time).
  virtual CalendarDate Today() const;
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
  CalendarDate Today() const override { return m_today; }
  void SetToday(CalendarDate date) { m_today = date; }

 private:
  double m_seconds;
  CalendarDate m_today{5, 3, 2026};
  std::int64_t m_monotonicMs = 0;
};

}  // namespace teska::core
