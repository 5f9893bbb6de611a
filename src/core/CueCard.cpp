#include "core/CueCard.h"

#include <algorithm>

namespace teska::core {

CueCard::CueCard(std::string title, std::string role, std::vector<CueCardRow> rows,
                 std::optional<int> helpBase)
    : WindowModel(WindowKind::CueCard),
      m_title(std::move(title)),
      m_role(std::move(role)),
      m_rows(std::move(rows)),
      m_helpBase(helpBase) {
  Caption = m_title;
}

void CueCard::SetCurrentRow(int row) { m_currentRow = std::clamp(row, 1, std::max(1, RowCount())); }

std::optional<int> CueCard::HelpTopic() const {
  if (!m_helpBase) return std::nullopt;
  return *m_helpBase + m_currentRow;
}

void CueCard::RunCommand(std::string_view word) {
  if (SameWord(word, "Resize") && Resized) Resized();
}

}  // namespace teska::core
