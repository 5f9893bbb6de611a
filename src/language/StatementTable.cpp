/*
 * Turns the statement template texts into a shared table of keys, word groups and field codes,
 * built on first use and then only read. RenderStatement walks a template's six word groups to
 * build a line's display text from field values and list texts. The rest works from
 * kStatementInfo: it finds an IF's goto field, tells whether a line opens an IF block and, from
 * that, computes the block depth of every line of a subroutine.
 */
#include "language/StatementTable.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cmath>

#include "core/Numbers.h"
#include "core/Text.h"

namespace teska::language {

namespace {

// The template texts, by statement index. Only these are written down: keys,
// word groups and field codes all come from parsing them. The indexes are fixed
// because they are stored in project files and are the help topic numbers.
constexpr std::array<std::string_view, kStatementCount> kTemplateTexts{
    "",
    "Wait until Digital sensor <n02> is <o>",
    "WAit <n02> seconds",
    "PRint <a30>",
    "REmark <a30>",
    "MOve <l> through position <a08> to position <a08>",
    "Start <l> Program <a30>",
    "Continue <l> Program",
    "If analog Sensor <n02> is between <n04> and <n04> then goto <a08>",
    "Jog <l> X axis <n06> mm",
    "Jog <l> Y axis <n06> mm",
    "Jog <l> Z axis <n06> mm",
    "Write to Rs232 port <n02> <a30>",
    "Output to Rs232 port <n02> <a30>",
    "Flush Rs232 port <n02>",
    "Start Conveyor <n02>",
    "Halt Conveyor <n02>",
    "Move Conveyor <n02> <n04> mm",
    "Start index Table <n02>",
    "Halt index Table <n02>",
    "Move index Table <n02> to <n03> deg",
    "Gauge Width <n02>",
    "Gauge Height <n02>",
    "FOr <a02> = <n05> to <n05>",
    "NExt <a02>",
    "Goto Subroutine <a08>",
    "Return from Subroutine",
    "Start parallel Subroutine <a30>",
    "End parallel Subroutine <a30>",
    "Set Flag <n02>",
    "Reset Flag <n02>",
    "Wait until Flag <n02> is <o>",
    "Reset Counter <n02>",
    "COunter <n02> <+> <n02>",
    "If Counter <n02> <=> <n03> then goto <a08>",
    "If Width gauge <n02> is between <n04> and <n04> then goto <a08>",
    "If Height gauge <n02> is between <n04> and <n04> then goto <a08>",
    "Dispense Part <n02>",
    "If <l> program has Paused then goto <a08>",
    "If <l> program has Ended then goto <a08>",
    "Wait until <l> program has Paused",
    "Wait until <l> program has Ended",
    "If Digital sensor <n02> is <o> then goto <a08>",
    "If <l> Axis <n02> is between <n04> and <n04> then goto <a08>",
    "GOto <a08>",
    "Set <l> Output <n02>",
    "Reset <l> Output <n02>",
    "If Flag <n02> is <o> then goto <a08>",
    "If Rs232 port <n02> = <a08> then goto <a08>",
    "Copy Counter <n02> into counter <n02>",
    "Copy Flag <n02> into flag <n02>",
    "Increment index Table <n02> through <n04> deg",
    "Display Message <a30>",
    "TRace <o>",
    "Add Counter <n02> into counter <n02>",
    "Configure Rs232 port <n02> <a08>",
    "ELse",
    "End If",
    "Start Log file to <a12>  row <n02>",
    "LOg <=> <n02> to column <n02>",
    "Log <l> Feedback starting at column <n02>",
    "Calibrate digital Width gauge <n02>",
    "Calibrate digital Height gauge <n02>",
};

// Each char goes through unsigned char before toupper, so bytes above 127 never reach it as
// negative values.
std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string WordGroup(std::string_view buffer) {
  std::string group = Upper(buffer);
  if (group.size() > kWordGroupWidth) group.resize(kWordGroupWidth);
  return group;
}

// The value of the last two characters of a field specifier ("n02" -> 2).
int SpecifierWidth(std::string_view spec) {
  // Only the last two characters count, so "n02" gives "02" and then 2; a shorter specifier is
  // used whole, and a value that is not finite counts as 0.
  const std::string_view digits = spec.size() >= 2 ? spec.substr(spec.size() - 2) : spec;
  const double v = core::Val(digits);
  return std::isfinite(v) ? static_cast<int>(v) : 0;
}

// "n02" gives 1 + 2 = 3 and "a30" gives 100 + 30 = 130; an empty specifier, such as one written as
// "<>", gives 999.
int FieldCodeOf(std::string_view spec) {
  if (spec.empty()) return kFieldOther;
  switch (spec.front()) {
    case 'n': return 1 + SpecifierWidth(spec);
    case 'a': return 100 + SpecifierWidth(spec);
    case 'l': return kFieldDevice;
    case 'o': return kFieldOnOff;
    case '+': return kFieldOperation;
    case '=': return kFieldRelation;
    case 'f': return kFieldFile;
    default: return kFieldOther;
  }
}

// A template is read one character at a time: capitals go into both the current word and the key,
// '<' closes a word group and '>' turns the text inside the brackets into a field code.
StatementTemplate ParseTemplate(std::string_view text) {
  StatementTemplate result;
  std::string word;
  std::string capitals;
  std::size_t group = 0;
  std::size_t field = 0;
  for (const char c : text) {
    if (c >= 'A' && c <= 'Z') {
      word += c;
      capitals += c;
      // The key is fixed when the second capital appears, and later capitals leave it alone: "Wait
      // until Flag <n02> is <o>" gives "WF".
      if (capitals.size() == 2) result.Key = capitals;
    } else if (c == '<') {
      // Blanks stay in the group: after "<n02> is <o>" the group in front of field 2 is " IS ".
      if (group < result.Words.size()) result.Words[group] = WordGroup(word);
      ++group;
      word.clear();
    } else if (c == '>') {
      // The sixth slot stays empty: a template has at most five fields.
      if (field < kMaxFields) result.FieldCodes[field] = FieldCodeOf(word);
      ++field;
      word.clear();
    } else {
      word += c;
    }
  }
  // The text after the last field becomes the next group; a template ending in a field leaves that
  // group empty.
  if (group < result.Words.size()) result.Words[group] = WordGroup(word);
  return result;
}

// An index past the end of the span gives an empty view, so callers may pass shorter spans than
// six.
std::string_view At(std::span<const std::string> values, std::size_t k) {
  return k < values.size() ? std::string_view(values[k]) : std::string_view{};
}

}  // namespace

bool IsNumericField(int code) { return code >= 1 && code <= 99; }
bool IsTextField(int code) { return code >= 100 && code <= 199; }
bool IsListField(int code) { return code >= kFieldDevice && code <= kFieldFile; }
bool IsTypedField(int code) { return IsNumericField(code) || IsTextField(code) || code == kFieldOther; }

int StatementTemplate::FieldCount() const {
  return static_cast<int>(std::count_if(FieldCodes.begin(), FieldCodes.end(), [](int c) { return c != 0; }));
}

std::string_view TemplateText(int statement) {
  if (statement < 0 || statement >= kStatementCount) return {};
  return kTemplateTexts[static_cast<std::size_t>(statement)];
}

StatementTable BuildStatementTable() {
  StatementTable table;
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = ParseTemplate(kTemplateTexts[i]);
  return table;
}

const StatementTable& Statements() {
  // The function-local static is built on the first call; later calls return the same table.
  static const StatementTable table = BuildStatementTable();
  return table;
}

int FindStatement(const StatementTable& table, std::string_view typed) {
  // The whole typed text is compared with a two-letter key, so "wa" finds 2 but "wait" finds
  // nothing; among equal keys the lowest index would win.
  const std::string key = Upper(typed);
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (!table[i].Key.empty() && table[i].Key == key) return static_cast<int>(i);
  }
  return kStatementNotFound;
}

std::string RenderStatement(const StatementTable& table, int statement,
                            std::span<const std::string> fieldValues,
                            std::span<const std::string> shownTexts) {
  if (statement < 0 || statement >= kStatementCount) return {};
  const StatementTemplate& tmpl = table[static_cast<std::size_t>(statement)];
  std::string text;
  // Groups past the trailing text are empty and still add a blank, so "WAit <n02> seconds" with
  // "5" renders as "WAIT 5 SECONDS" followed by blanks.
  for (std::size_t k = 0; k < kWordGroups; ++k) {
    const std::string_view words = core::TrimTrailingBlanks(tmpl.Words[k]);
    const int code = tmpl.FieldCodes[k];
    if (code == 0) {
      // Groups without a field carry the trailing text, which always appears.
      text += words;
      text += ' ';
      continue;
    }
    // List fields show the text their list gives for the value; typed fields show the stored
    // value. Both are trimmed.
    const std::string_view value =
        core::TrimBlanks(IsListField(code) ? At(shownTexts, k) : At(fieldValues, k));
    // An empty value drops its leading word group as well, so no dangling words such as " IS"
    // remain.
    if (value.empty()) {
      // An IF with no label keeps its THEN: it opens an IF block.
      if (!IsListField(code) && words == " THEN GOTO") text += " THEN";
      continue;
    }
    text += words;
    text += ' ';
    text += value;
  }
  return text;
}

std::string& StatementLine::Field(int n) {
  switch (n) {
    case 1: return Field1;
    case 2: return Field2;
    case 3: return Field3;
    case 4: return Field4;
    default: assert(n == 5); return Field5;
  }
}

// The const overload reuses the non-const lookup, which only picks a member and changes nothing.
const std::string& StatementLine::Field(int n) const { return const_cast<StatementLine*>(this)->Field(n); }

const StatementInfo& Describe(Stmt statement) {
  static constexpr StatementInfo kUnknown{{}, false};
  const int index = static_cast<int>(statement);
  // An index outside 0..62 gets a static description with no fields and Runs false.
  return index >= 0 && index < kStatementCount ? kStatementInfo[static_cast<std::size_t>(index)] : kUnknown;
}

int GotoField(Stmt statement) {
  const StatementInfo& info = Describe(statement);
  for (int n = 1; n <= kMaxFields; ++n) {
    // The first field of kind IfLabel wins; in kStatementInfo that is the last field of each IF,
    // e.g. 4 for IfCounter.
    if (info.Kind(n) == FieldKind::IfLabel) return n;
  }
  return 0;
}

bool OpensIfBlock(const StatementLine& line) {
  const int gotoField = GotoField(StmtOf(line));
  return gotoField != 0 && line.Field(gotoField).empty();
}

void ComputeIndents(std::span<StatementLine> lines) {
  int depth = 0;
  for (StatementLine& line : lines) {
    const Stmt statement = StmtOf(line);
    // An IF that names a label is at the current depth and opens nothing; only an empty goto field
    // deepens the following lines.
    if (GotoField(statement) != 0) {
      line.Indent = depth;
      if (OpensIfBlock(line)) ++depth;
    } else if (statement == Stmt::For) {
      line.Indent = depth++;
    } else if (statement == Stmt::Next || statement == Stmt::EndIf) {
      // Clamping at 0 keeps an unmatched NExt or End If from driving the depth negative.
      depth = std::max(depth - 1, 0);
      line.Indent = depth;
    } else if (statement == Stmt::Else) {
      // ELse sits one level out, level with its IF, while the lines after it stay one level in: IF
      // (0), body (1), ELse (0), body (1), End If (0).
      line.Indent = std::max(depth - 1, 0);
      depth = line.Indent + 1;
    } else {
      line.Indent = depth;
    }
  }
}

}  // namespace teska::language
