// Lets other events run inside a long loop on the one program thread (a pulse
// train of thousands of steps), so that the windows keep answering and an
// emergency stop can be pressed meanwhile.
#pragma once

namespace teska::core {

class EventPump {
 public:
  virtual ~EventPump() = default;
  // Runs the events waiting now; never blocks and never runs the tick that is
  // looping.
  virtual void PumpEvents() = 0;
};

// A program without an event loop (the command line): nothing else waits.
class NoOtherEvents : public EventPump {
 public:
  void PumpEvents() override {}
};

}  // namespace teska::core
