// The headless demonstration: builds the demo cell offline and describes it.
#pragma once

#include <iosfwd>

namespace teska::cli {

int RunDemo(std::ostream& out);

}  // namespace teska::cli
