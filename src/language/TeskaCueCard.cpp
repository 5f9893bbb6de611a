/*
 * Builds the TESKA cue card's rows from a fixed table of statement rows, topic headings and blank
 * separators. For each statement row, the code column comes from the statement table at that
 * statement's index, and the index itself becomes the row's help topic. Headings and blanks take
 * nothing from the table. MakeTeskaCueCard wraps the finished rows in a core::CueCard with its
 * title and name.
 */
#include "language/TeskaCueCard.h"

#include <string_view>

namespace teska::language {

namespace {

// A statement (index 1..62), a heading (kHeading) or an empty row (kBlank).
constexpr int kHeading = -1;
// Both markers are at most zero, so the Statement > 0 test in TeskaCueCardRows tells them apart
// from statement indexes, which start at 1.
constexpr int kBlank = 0;

// One row as written: a statement index or a marker, and the text shown in the card's second
// column.
struct CardRow {
  int Statement;
  std::string_view Text;
};

// "Reset Counter" (32) has no row: "COunter <n> = 0" does the same.
constexpr CardRow kRows[kTeskaCueCardRows] = {
    {kHeading, "Computer Controlled Devices"},
    {5, "MOve <rob n> through position <a/A> to position <b>"},
    {43, "If <rob n> Axis <n> is between <d> and <D> then [goto <a>]"},
    {6, "Start <cnc n> Program <file>"},
    {7, "Continue <cnc n> Program"},
    {38, "If <cnc n> program has Paused then [goto <a>]"},
    {39, "If <cnc n> program has Ended then [goto <a>]"},
    {40, "Wait until <cnc n> program has Paused"},
    {41, "Wait until <cnc n> program has Ended"},
    {9, "Jog <cnc n> X axis <d> mm"},
    {10, "Jog <cnc n> Y axis <d> mm"},
    {11, "Jog <cnc n> Z axis <d> mm"},
    {45, "Set <dev n> Output <n>"},
    {46, "Reset <dev n> Output <n>"},
    {kBlank, ""},
    {kHeading, "Peripherals"},
    {15, "Start Conveyor <n>"},
    {16, "Halt Conveyor <n>"},
    {17, "Move Conveyor <n> <d> mm"},
    {18, "Start index Table <n>"},
    {19, "Halt index Table <n>"},
    {51, "Increment index Table <n> through <d> deg"},
    {20, "Move index Table <n> to <d> deg"},
    {61, "Calibrate digital Width gauge <n>"},
    {21, "Gauge Width <n>"},
    {35, "If Width gauge <n> is between <d> and <D> then [goto <a>]"},
    {62, "Calibrate digital Height gauge <n>"},
    {22, "Gauge Height <n>"},
    {36, "If Height gauge <n> is between <d> and <D> then [goto <a>]"},
    {37, "Dispense Part <n>"},
    {1, "Wait until Digital sensor <n> is <on/off>"},
    {42, "If Digital sensor <n> is <on/off> then [goto <a>]"},
    {8, "If analog Sensor <n> is between <d> and <D> then [goto <a>]"},
    {kBlank, ""},
    {kHeading, "Counters and Flags"},
    {33, "COunter <n> <+/-/=> <m>"},
    {54, "Add Counter <n> into counter <n>"},
    {49, "Copy Counter <n> into counter <n>"},
    {34, "If Counter <n> <=/</>> <m> then [goto <a>]"},
    {29, "Set Flag <n>"},
    {30, "Reset Flag <n>"},
    {50, "Copy Flag <n> into flag <n>"},
    {31, "Wait until Flag <n> is <set/reset>"},
    {47, "If Flag <n> is <set/reset> then [goto <a>]"},
    {2, "WAit <n> seconds"},
    {kBlank, ""},
    {kHeading, "Program Control Statements"},
    {23, "FOr <A> = <n> to <m>"},
    {24, "NExt <A>"},
    {44, "GOto <a>"},
    {25, "Goto Subroutine <a>"},
    {26, "Return from Subroutine"},
    {27, "Start parallel Subroutine <a>"},
    {28, "End parallel Subroutine <a>"},
    {56, "ELse"},
    {57, "End If"},
    {kBlank, ""},
    {kHeading, "Miscellaneous Statements"},
    {4, "REmark <text>"},
    {52, "Display Message <text>"},
    {3, "PRint <text>"},
    {53, "TRace <On/Off>"},
    {58, "Start Log file to <text>  row <n>"},
    {59, "LOg <> <n> to column <n>"},
    {60, "Log <rob n> Feedback starting at column <n>"},
    {55, "Configure Rs232 port <n> <text>"},
    {12, "Write to Rs232 port <n> <text>"},
    {13, "Output to Rs232 port <n> <file>"},
    {14, "Flush Rs232 port <n>"},
    {48, "If Rs232 port <n> = <text> then [goto <a>]"},
};

}  // namespace

// Turns each kRows entry into a core::CueCardRow in table order. The reserve matches the array's
// declared size of kTeskaCueCardRows elements.
std::vector<core::CueCardRow> TeskaCueCardRows(const StatementTable& table) {
  std::vector<core::CueCardRow> rows;
  rows.reserve(kTeskaCueCardRows);
  for (const CardRow& row : kRows) {
    core::CueCardRow out{"", std::string(row.Text)};
    if (row.Statement > 0) {
      // For example, the row {23, "FOr <A> = <n> to <m>"} shows table[23].Key as its code and sets
      // help topic 23. The table must hold an entry at every index used in kRows, up to 62.
      out.Code = table[static_cast<std::size_t>(row.Statement)].Key;
      out.HelpTopic = row.Statement;
    }
    rows.push_back(std::move(out));
  }
  return rows;
}

// The rows are built once, here, from the table as it is at this call.
std::unique_ptr<core::CueCard> MakeTeskaCueCard(const StatementTable& table) {
  return std::make_unique<core::CueCard>("Teska Cue Card", "TeskaCue", TeskaCueCardRows(table));
}

}  // namespace teska::language
