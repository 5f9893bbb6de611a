// Starts another program from its argument list through QProcess, without a
// shell: the program runs on by itself after this returns.
#pragma once

#include "core/ProgramLauncher.h"

namespace teska::platform {

class QtProgramLauncher : public core::ProgramLauncher {
 public:
  bool Start(const std::vector<std::string>& arguments) override;
};

}  // namespace teska::platform
