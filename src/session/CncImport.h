// File › "&Import..." of a CNC program window without the desktop: the file
// imported into the window of a CNC machine of the session's cell.
#pragma once

#include "import/ImportJob.h"

namespace teska::core {
class Progress;
}

namespace teska::session {

class Session;

// Imports request.Path into the CNC window of cncSlot (its "Get"); a slot
// without a loaded window (no machine installed there) fails with a message
// and changes nothing.
imports::ImportOutcome ImportIntoCncWindow(Session& session, int cncSlot,
                                           const imports::ImportRequest& request, core::Progress& progress);

}  // namespace teska::session
