// The TESKA statement table: the 62 statement templates parsed into keys, word
// groups and field codes, plus the stored form of one subroutine line.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace teska::language {

// Statement indexes run 0..62; 0 is the empty line. The index is also the
// statement's help topic number and is stored in project files.
inline constexpr int kStatementCount = 63;
// What FindStatement answers when no key matches.
inline constexpr int kStatementNotFound = 63;

// Field codes: 1..99 numeric (width + 1), 100..199 text (100 + width), 666..670
// list fields, 999 a plain two-digit text box.
inline constexpr int kFieldDevice = 666;
inline constexpr int kFieldOnOff = 667;
inline constexpr int kFieldOperation = 668;
inline constexpr int kFieldRelation = 669;
inline constexpr int kFieldFile = 670;
inline constexpr int kFieldOther = 999;

inline constexpr int kMaxFields = 5;
inline constexpr int kWordGroups = 6;
// Word groups are 30-character texts; a longer group is cut there.
inline constexpr std::size_t kWordGroupWidth = 30;

bool IsNumericField(int code);
bool IsTextField(int code);
bool IsListField(int code);
// Fields the user types into a text box: numeric, text and code 999.
bool IsTypedField(int code);

struct StatementTemplate {
  std::string Key;  // two capitals, empty for the empty line
  // Word group k is the upper-cased literal text in front of field k; the group
  // after the last field holds the trailing text.
  std::array<std::string, kWordGroups> Words;
  // Code of field k; 0 means there is no field k.
  std::array<int, kWordGroups> FieldCodes{};

  int FieldCount() const;
};

using StatementTable = std::array<StatementTemplate, kStatementCount>;

// The template text of a statement index ("" for 0 and for indexes out of range).
std::string_view TemplateText(int statement);

// Parses the 62 template texts into a table.
StatementTable BuildStatementTable();
// The table every part of the program shares: built on first use, never changed.
const StatementTable& Statements();

// The statement whose key matches the typed abbreviation without regard to case;
// kStatementNotFound when none does. The empty line has no key and is never found.
int FindStatement(const StatementTable& table, std::string_view typed);

// The display text of a statement. fieldValues[k] is the stored value of field k
// (used for typed fields), shownTexts[k] the text the list of a list field shows
// for its value (a device name, "ON", "PLUS", ...). Missing elements count as
// empty. The text may end in blanks; they mean nothing.
std::string RenderStatement(const StatementTable& table, int statement,
                            std::span<const std::string> fieldValues,
                            std::span<const std::string> shownTexts);

// No resolved jump target.
inline constexpr std::int16_t NoTarget = 9999;

struct StatementLine {
  std::string Label;
  std::string Text;
  std::int16_t Statement = 0;
  std::string Field1, Field2, Field3, Field4, Field5;
  std::int16_t Target = NoTarget;
  int Indent = 0;  // block depth, kept in memory only

  // Field n (1..5); n outside that range is a programming error.
  std::string& Field(int n);
  const std::string& Field(int n) const;

  friend bool operator==(const StatementLine&, const StatementLine&) = default;
};

// An IF statement and the field (1..5) that holds its goto label.
struct IfStatement {
  int Statement;
  int GotoField;
};
inline constexpr std::array<IfStatement, 10> kIfStatements{
    {{8, 4}, {34, 4}, {35, 4}, {36, 4}, {38, 2}, {39, 2}, {42, 3}, {43, 5}, {47, 3}, {48, 3}}};

// The goto field (1..5) of an IF statement, 0 for any other statement.
int GotoField(int statement);
// True for an IF statement with an empty goto field: it opens an IF block.
bool OpensIfBlock(const StatementLine& line);

inline constexpr int kStatementFor = 23;
inline constexpr int kStatementNext = 24;
inline constexpr int kStatementElse = 56;
inline constexpr int kStatementEndIf = 57;

// Recomputes the block depth of every line of one subroutine.
void ComputeIndents(std::span<StatementLine> lines);

}  // namespace teska::language
