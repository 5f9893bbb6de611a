/*
 * Imports a file into a CNC program window from a session without going through the desktop. The
 * window is found by slot and must be loaded. The font folder is filled in if the request has
 * none, and the rest of the work is left to ImportIntoWindow.
 */
#include "session/CncImport.h"

#include "cnc/CncProgramEditor.h"
#include "core/IniFile.h"
#include "core/Workcell.h"
#include "session/Session.h"

namespace teska::session {

imports::ImportOutcome ImportIntoCncWindow(Session& session, int cncSlot,
                                           const imports::ImportRequest& request, core::Progress& progress) {
  core::Workcell& cell = session.Cell();
  cnc::CncProgramEditor* window = nullptr;
  if (cncSlot >= 0 && cncSlot < static_cast<int>(cell.CncWindows.size()))
    window = dynamic_cast<cnc::CncProgramEditor*>(cell.CncWindows[static_cast<std::size_t>(cncSlot)].get());
  if (window == nullptr || !window->Loaded()) {
    // Only Message is set on this outcome. Every other field keeps its default.
    imports::ImportOutcome outcome;
    outcome.Message = "No CNC program window to import into";
    return outcome;
  }
  // Texts of a drawing are laid out with the engraving font beside teska.ini.
  imports::ImportRequest withFont = request;
  if (withFont.FontFolder.empty()) {
    // The font folder is filled in only when the request left it empty. With no ini file it stays
    // empty.
    if (const core::IniFile* ini = cell.Services().ini) withFont.FontFolder = ini->Path().parent_path();
  }
  return imports::ImportIntoWindow(*window, withFont, progress);
}

}  // namespace teska::session
