// The TESKA cue card: every statement with its abbreviation, grouped by topic,
// 70 rows of two columns. A statement row shows the key the statement table
// gives its statement, so the card always agrees with the table; selecting it
// makes the statement's index the help topic.
#pragma once

#include <memory>
#include <vector>

#include "core/CueCard.h"
#include "language/StatementTable.h"

namespace teska::language {

inline constexpr int kTeskaCueCardRows = 70;

std::vector<core::CueCardRow> TeskaCueCardRows(const StatementTable& table);
std::unique_ptr<core::CueCard> MakeTeskaCueCard(const StatementTable& table);

}  // namespace teska::language
