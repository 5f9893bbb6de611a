// A cue card: a read-only MDI child listing codes with what they do, in two
// columns. The rows are data, so each card (mill, lathe, TESKA) is this one
// window over its own table. It accepts "Resize" only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/WindowModel.h"

namespace teska::core {

struct CueCardRow {
  std::string Code;
  std::string Description;
  // The row's own help topic (a card without a help base); selecting a row
  // without one leaves the card's topic as it was.
  std::optional<int> HelpTopic = std::nullopt;
};

class CueCard : public WindowModel {
 public:
  // role names the card's placement ("MillCue", "LatheCue", "TeskaCue");
  // helpBase + row is the help topic of a row, none when the card has no
  // topics of its own.
  CueCard(std::string title, std::string role, std::vector<CueCardRow> rows,
          std::optional<int> helpBase = std::nullopt);

  const std::string& Title() const { return m_title; }
  const std::string& Role() const { return m_role; }
  const std::vector<CueCardRow>& Rows() const { return m_rows; }
  int RowCount() const { return static_cast<int>(m_rows.size()); }

  // Row from 1, as the grid counts them.
  int CurrentRow() const { return m_currentRow; }
  void SetCurrentRow(int row);
  // Home (the first row with a code; headings come before it) and End.
  void FirstRow();
  void LastRow() { SetCurrentRow(RowCount()); }
  std::optional<int> HelpTopic() const;

  // Called on "Resize": the view takes the display settings again.
  std::function<void()> Resized;
  void RunCommand(std::string_view word) override;

 protected:
  // A card opens on its first row.
  void OnLoad() override {
    m_currentRow = 1;
    m_rowTopic.reset();
  }

 private:
  std::string m_title;
  std::string m_role;
  std::vector<CueCardRow> m_rows;
  std::optional<int> m_helpBase;
  int m_currentRow = 1;
  std::optional<int> m_rowTopic;
};

}  // namespace teska::core
