// Random fractions for the simulated readings of an offline cell (gauges and
// analog sensors that do not answer). The session uses one seeded from the
// system; tests use a fixed sequence so a simulated reading is known.
#pragma once

#include <cstddef>
#include <random>
#include <utility>
#include <vector>

namespace teska::core {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // A fraction f with 0 <= f < 1.
  virtual double NextFraction() = 0;
};

class SystemRandomSource : public RandomSource {
 public:
  SystemRandomSource() : m_engine(std::random_device{}()) {}
  double NextFraction() override { return std::uniform_real_distribution<double>(0.0, 1.0)(m_engine); }

 private:
  std::mt19937 m_engine;
};

// Hands out the given fractions in turn, starting over after the last.
class FixedRandomSource : public RandomSource {
 public:
  explicit FixedRandomSource(std::vector<double> fractions = {0.0}) : m_fractions(std::move(fractions)) {}
  double NextFraction() override {
    if (m_fractions.empty()) return 0.0;
    const double f = m_fractions[m_next % m_fractions.size()];
    ++m_next;
    return f;
  }
  void Set(std::vector<double> fractions) {
    m_fractions = std::move(fractions);
    m_next = 0;
  }

 private:
  std::vector<double> m_fractions;
  std::size_t m_next = 0;
};

}  // namespace teska::core
