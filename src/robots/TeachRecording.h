// The robot window's Brisquel recording: the pendant's commanded position
// taken on every tick of the window into a buffer of 32001 entries (the last
// is never written), started and stopped by the recording window's one
// button, and ended by the button or by a full buffer.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "hardware/RobotStatus.h"
#include "robots/RobotLine.h"

namespace teska::robots {

class TeachRecording {
 public:
  static constexpr int kEntries = 32001;
  static constexpr int kMaxRecorded = 32000;

  enum class State {
    Idle,       // no recording window
    SetUp,      // the window is shown, the robot window's timer stopped
    Recording,  // the timer runs; each tick is one entry
  };

  State Current() const { return m_state; }
  // "InitTele": an empty buffer and the window shown.
  void SetUp();
  // The window's button: starts the recording when set up (true: the robot
  // window's timer starts), ends it while recording (false).
  bool Press();
  // "&Start Recording" or "&Stop Recording".
  std::string_view ButtonCaption() const;
  // One tick while recording: the commanded values 0..7 become the next entry.
  // False on the tick that finds the buffer full: the window closes.
  bool Record(const hardware::RobotStatus& status);
  // The window closed (by its button or a full buffer).
  void Close() { m_state = State::Idle; }

  int Count() const { return m_count; }
  const std::array<std::int16_t, kLineValues>& Entry(int i) const {
    return m_buffer.at(static_cast<std::size_t>(i));
  }

 private:
  State m_state = State::Idle;
  std::vector<std::array<std::int16_t, kLineValues>> m_buffer;
  int m_count = 0;
};

// The recorded entries as program lines: the first is labelled "Tele_<n>",
// so that execution streams them without waiting for the arm, the others carry
// no label; each takes the eight recorded values and the given speed.
std::vector<RobotLine> RecordedLines(const TeachRecording& recording, int number, std::int16_t speed);

}  // namespace teska::robots
