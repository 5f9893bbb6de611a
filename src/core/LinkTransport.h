// A link to other programs: a topic ("application|topic") and an item name a
// value that this program pokes, asks for once, or is told of when it
// changes. The status link and the robot windows' links go through it.
#pragma once

#include <functional>
#include <string>

namespace teska::core {

class LinkTransport {
 public:
  virtual ~LinkTransport() = default;
  // Opens direction k (0 outgoing, 1 incoming) on topic and item; false with
  // the reason.
  virtual bool Open(int k, const std::string& topic, const std::string& item, std::string& error) = 0;
  virtual void Close(int k) = 0;
  // Outgoing: sends the text.
  virtual bool Poke(const std::string& topic, const std::string& item, const std::string& text,
                    std::string& error) = 0;
  // Incoming: the item's current text, once.
  virtual bool Request(const std::string& topic, const std::string& item, std::string& text,
                       std::string& error) = 0;
  // Incoming: called with each new text of the item.
  std::function<void(const std::string& text)> Changed;
  // False when no link is set up at all: the link is off, which is said once,
  // rather than failing each time.
  virtual bool SetUp() const { return true; }
  // Lets the link deliver what has arrived (the beat calls it).
  virtual void Pump() {}
};

}  // namespace teska::core
