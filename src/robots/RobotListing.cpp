// The robot program's printed listing ("Print") and its typed copy
// ("WritePrint"), by the layout of the robot's model.
#include <string>
#include <vector>

#include "core/DeviceKinds.h"
#include "core/KeystrokeSink.h"
#include "core/Numbers.h"
#include "core/Printer.h"
#include "core/Workcell.h"
#include "robots/RobotProgramEditor.h"

namespace teska::robots {

namespace {

enum class Layout { Corvin, Osprane, Kelvarn };

// Any kind that is neither Corvin nor Kelvarn takes the Osprane layout.
Layout LayoutOf(std::int16_t kind) {
  if (kind == core::kind::kCorvin) return Layout::Corvin;
  if (kind == core::kind::kKelvarn1 || kind == core::kind::kKelvarn2) return Layout::Kelvarn;
  return Layout::Osprane;
}

// Heading or value i ends at character column FirstEnd + Step·i; Values is how many value entries
// each line prints.
struct Columns {
  std::vector<std::string> Axes;
  std::vector<std::string> Headings;
  int FirstEnd = 20;  // the column the first text after the label ends at
  int Step = 8;
  int Values = 8;
};

// Example: Osprane columns end at 18, 25, 32, …; Corvin at 20, 28, 36, ….
Columns ColumnsOf(Layout layout) {
  switch (layout) {
    case Layout::Corvin:
      return {{"Axis 0", "Axis 1", "Axis 2", "Axis 3", "Axis 4", "Axis 5"},
              {"Waist", "Shldr", "Elbow", "Wrist", "Wrist", "Grip", "(Elev)", "(Rotn)"},
              20,
              8,
              8};
    case Layout::Osprane:
      return {{"Axis 0", "Axis 1", "Axis 2", "Axis 3", "Axis 4", "Axis 5"},
              {"Waist", "Shldr", "Elbow", "Wrist", "Wrist", "Grip", "(Elev)", "(Rotn)", "Spd"},
              18,
              7,
              9};
    case Layout::Kelvarn:
      return {{"Axis 1", "Axis 2", "Axis 3", "Axis 4", "Axis 5"},
              {"Main", "Fore", "Wrist", "Z", "Grip", "Spd"},
              18,
              7,
              6};
  }
  return {};
}

// column counts value columns from 1; the Osprane's columns 6 and 9 use the "0" format.
std::string ValueText(Layout layout, int column, std::int16_t v) {
  if (layout == Layout::Corvin) return core::FormatNumber(v, "##0");
  if (layout == Layout::Osprane && (column == 6 || column == 9)) return core::FormatNumber(v, "0");
  return core::FormatNumber(v, "###0");
}

// Prints text so that it ends at the given character column.
void PrintEndingAt(core::Printer& printer, int endColumn, const std::string& text) {
  // The start is end − length + 1, held at 1 or more; ending at 25, "Shldr" starts at 21.
  printer.Print(std::max(1, endColumn - static_cast<int>(text.size()) + 1), text);
}

}  // namespace

void RobotProgramEditor::Print(core::Printer& printer) const {
  const Layout layout = LayoutOf(DeviceKind());
  const Columns c = ColumnsOf(layout);
  // Columns count from the listings' left margin, where the label starts.
  const int margin = Cell() ? Cell()->PrinterIndent : 5;
  const auto at = [margin](int column) { return margin - 1 + column; };
  for (int i = 0; i < 4; ++i) printer.EndLine();
  // Bold is restored to what the printer had; underline is simply switched off.
  const bool bold = printer.Bold();
  printer.SetBold(true);
  printer.SetUnderline(true);
  printer.Print(margin, DeviceName());
  printer.EndLine();
  printer.SetBold(bold);
  printer.SetUnderline(false);
  for (std::size_t i = 0; i < c.Axes.size(); ++i)
    PrintEndingAt(printer, at(c.FirstEnd + c.Step * static_cast<int>(i)), c.Axes[i]);
  printer.EndLine();
  printer.Print(margin, "Line");
  for (std::size_t i = 0; i < c.Headings.size(); ++i)
    PrintEndingAt(printer, at(c.FirstEnd + c.Step * static_cast<int>(i)), c.Headings[i]);
  printer.EndLine();
  // Only the Corvin listing has a blank line between the headings and the lines.
  if (layout == Layout::Corvin) printer.EndLine();
  // Kelvarn lines print entries 0..5 only; the Osprane's nine include the speed entry 8.
  for (const RobotLine& line : m_lines) {
    printer.Print(margin, line.label);
    for (int j = 0; j < c.Values; ++j)
      PrintEndingAt(printer, at(c.FirstEnd + c.Step * j),
                    ValueText(layout, j + 1, line.values[static_cast<std::size_t>(j)]));
    printer.EndLine();
  }
}

// Types the same rows as the printed listing, fields separated by Tab keys; values use "##0" for a
// Corvin and "###0" otherwise, with no special columns.
void RobotProgramEditor::TypeListing(core::KeystrokeSink& keys) const {
  const Layout layout = LayoutOf(DeviceKind());
  const Columns c = ColumnsOf(layout);
  // Each row ends with Enter, and the next row waits until the keystrokes have been processed.
  const auto enter = [&keys] {
    keys.PressKey(core::Key::Enter);
    keys.WaitUntilProcessed();
  };
  keys.TypeText(DeviceName());
  enter();
  for (const std::string& axis : c.Axes) {
    keys.PressKey(core::Key::Tab);
    keys.TypeText(axis);
  }
  enter();
  keys.TypeText("Line");
  for (const std::string& heading : c.Headings) {
    keys.PressKey(core::Key::Tab);
    keys.TypeText(heading);
  }
  enter();
  for (const RobotLine& line : m_lines) {
    keys.TypeText(line.label);
    for (int j = 0; j < c.Values; ++j) {
      keys.PressKey(core::Key::Tab);
      keys.TypeText(core::FormatNumber(line.values[static_cast<std::size_t>(j)],
                                       layout == Layout::Corvin ? "##0" : "###0"));
    }
    enter();
  }
  // Ctrl+Enter ends the typed listing, and the call returns only once it has been processed.
  keys.PressKey(core::Key::CtrlEnter);
  keys.WaitUntilProcessed();
}

}  // namespace teska::robots
