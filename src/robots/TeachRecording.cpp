/*
 * Keeps a Brisquel recording as a small state machine, Idle to SetUp to Recording, with a fixed
 * buffer filled one status per tick. RecordedLines then turns the filled part of the buffer into
 * program lines.
 */
#include "robots/TeachRecording.h"

#include <string>

namespace teska::robots {

void TeachRecording::SetUp() {
  // Refills the whole buffer with zeroed entries, dropping any earlier recording before a new one
  // can start.
  m_buffer.assign(kEntries, {});
  m_count = 0;
  m_state = State::SetUp;
}

bool TeachRecording::Press() {
  if (m_state == State::SetUp) {
    m_state = State::Recording;
    return true;
  }
  // While recording, Press leaves the state as it is. The caller stops the recording and then
  // calls Close.
  return false;
}

std::string_view TeachRecording::ButtonCaption() const {
  return m_state == State::Recording ? "&Stop Recording" : "&Start Recording";
}

bool TeachRecording::Record(const hardware::RobotStatus& status) {
  // Outside a recording, true is returned, so ticks in other states never close the window.
  if (m_state != State::Recording) return true;
  // The tick after the last entry closes the window.
  if (m_count >= kMaxRecorded) return false;
  auto& entry = m_buffer[static_cast<std::size_t>(m_count)];
  // Only values 0 to 7 are copied. The rest of each entry keeps its zero from SetUp.
  for (std::size_t i = 0; i < 8; ++i) entry[i] = status[i];
  ++m_count;
  return true;
}

std::vector<RobotLine> RecordedLines(const TeachRecording& recording, int number, std::int16_t speed) {
  std::vector<RobotLine> lines;
  lines.reserve(static_cast<std::size_t>(recording.Count()));
  for (int i = 0; i < recording.Count(); ++i) {
    RobotLine line;
    if (i == 0) line.label = "Tele_" + std::to_string(number);
    line.values = recording.Entry(i);
    // Slot 8 of every line is overwritten with the one speed passed in, whatever the buffer held
    // there.
    line.values[8] = speed;
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace teska::robots
