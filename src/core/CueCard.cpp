/*
 * Keeps the card's current row within its table, and works out the help topic either from a
 * per-card base or from the last selected row that named one.
 */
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

void CueCard::SetCurrentRow(int row) {
  // An empty card still clamps to row 1, and the check below then keeps it from indexing the empty
  // table.
  m_currentRow = std::clamp(row, 1, std::max(1, RowCount()));
  if (m_currentRow <= RowCount()) {
    const CueCardRow& current = m_rows[static_cast<std::size_t>(m_currentRow - 1)];
    if (current.HelpTopic) m_rowTopic = current.HelpTopic;
  }
}

void CueCard::FirstRow() {
  const auto first =
      std::find_if(m_rows.begin(), m_rows.end(), [](const CueCardRow& r) { return !r.Code.empty(); });
  SetCurrentRow(first == m_rows.end() ? 1 : static_cast<int>(first - m_rows.begin()) + 1);
}

std::optional<int> CueCard::HelpTopic() const {
  if (!m_helpBase) return m_rowTopic;
  // A base of 100 on row 3 gives topic 103.
  return *m_helpBase + m_currentRow;
}

void CueCard::RunCommand(std::string_view word) {
  if (SameWord(word, "Resize") && Resized) Resized();
}

}  // namespace teska::core
