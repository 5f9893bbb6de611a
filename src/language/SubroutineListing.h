// The listing of one subroutine: printed ("Print") or typed into another
// program as keystrokes ("WritePrint").
#pragma once

#include <span>
#include <string_view>

#include "language/StatementTable.h"

namespace teska::core {
class Printer;
class KeystrokeSink;
}  // namespace teska::core

namespace teska::language {

// Columns from the margin to the statement text; each block level adds five.
inline constexpr int kListingTextColumn = 12;
inline constexpr int kListingIndentColumns = 5;

// Four empty lines, the name in bold underline at the margin column, then per
// line the label at the margin and the statement text indented by its depth.
void PrintSubroutine(core::Printer& printer, int margin, std::string_view name,
                     std::span<const StatementLine> lines);

// The name and Enter; per line its label, depth + 1 tabs, the statement text
// (braces typed as parentheses) and Enter; finally Ctrl+Enter. The depths must
// be current.
void TypeSubroutine(core::KeystrokeSink& keys, std::string_view name, std::span<const StatementLine> lines);

}  // namespace teska::language
