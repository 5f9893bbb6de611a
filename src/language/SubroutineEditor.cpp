#include "language/SubroutineEditor.h"

#include <memory>
#include <utility>

namespace teska::language {

SubroutineEditor::SubroutineEditor() : core::WindowModel(core::WindowKind::Subroutine), m_lines(1) {}

void SubroutineEditor::SetLines(std::vector<StatementLine> lines) {
  if (lines.empty()) lines.resize(1);
  m_lines = std::move(lines);
  ComputeIndents(m_lines);
}

void SubroutineEditor::Clear() { m_lines.assign(1, StatementLine{}); }

// Closing a window discards what it held, as unloading a form does.
void SubroutineEditor::OnUnload() {
  Clear();
  Placement = {};
}

void RegisterWindows(core::WindowFactory& factory) {
  factory.Subroutine = [](core::WindowKind) { return std::make_unique<SubroutineEditor>(); };
}

}  // namespace teska::language
