/*
 * Renders one subroutine either to a printer, with bold underlined name and depth-indented text,
 * or as keystrokes sent to another program, one line per statement.
 */
#include "language/SubroutineListing.h"

#include <algorithm>
#include <string>

#include "core/KeystrokeSink.h"
#include "core/Printer.h"

namespace teska::language {

void PrintSubroutine(core::Printer& printer, int margin, std::string_view name,
                     std::span<const StatementLine> lines) {
  for (int i = 0; i < 4; ++i) printer.EndLine();
  // Bold goes back to its earlier state, while underline is simply switched off.
  const bool wasBold = printer.Bold();
  printer.SetBold(true);
  printer.SetUnderline(true);
  printer.Print(margin, name);
  printer.EndLine();
  printer.SetBold(wasBold);
  printer.SetUnderline(false);
  for (const StatementLine& line : lines) {
    printer.Print(margin, line.Label);
    // The text starts at margin + 12 + 5 × depth; margin 5 and depth 2 give column 27.
    printer.Print(margin + kListingTextColumn + kListingIndentColumns * line.Indent, line.Text);
    printer.EndLine();
  }
}

void TypeSubroutine(core::KeystrokeSink& keys, std::string_view name, std::span<const StatementLine> lines) {
  keys.TypeText(name);
  keys.PressKey(core::Key::Enter);
  for (const StatementLine& line : lines) {
    if (!line.Label.empty()) keys.TypeText(line.Label);
    // Depth + 1 tabs are sent, with a negative depth counted as 0; depth 2 gives 3 tabs.
    for (int i = 0; i <= std::max(line.Indent, 0); ++i) keys.PressKey(core::Key::Tab);
    std::string text = line.Text;
    std::replace(text.begin(), text.end(), '{', '(');
    std::replace(text.begin(), text.end(), '}', ')');
    if (!text.empty()) keys.TypeText(text);
    keys.PressKey(core::Key::Enter);
    // Each line's keys are waited on before the next line is typed.
    keys.WaitUntilProcessed();
  }
  keys.PressKey(core::Key::CtrlEnter);
  keys.WaitUntilProcessed();
}

}  // namespace teska::language
