// Starts another program (the word processor that receives typed listings)
// from its argument list, never through a shell, so nothing in a command the
// user typed is interpreted beyond the splitting into words.
#pragma once

#include <string>
#include <vector>

namespace teska::core {

class ProgramLauncher {
 public:
  virtual ~ProgramLauncher() = default;
  // arguments[0] is the program, found on the PATH when it names no folder;
  // the program runs on by itself in a normal, focused window. False when it
  // could not be started.
  virtual bool Start(const std::vector<std::string>& arguments) = 0;
};

}  // namespace teska::core
