// The statement entry dialog without its window: the layout taken from the
// statement's template, the three lists, the pre-filled fields, the sub-device
// and device rules applied when it opens, and the checks run when it is accepted.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "language/StatementTable.h"

namespace teska::core {
class Prompts;
class Workcell;
}  // namespace teska::core

namespace teska::language {

inline constexpr int kEntryBoxes = 6;

// One drop-down list of the dialog. It is shown in place of box Tag.
struct EntryList {
  bool Shown = false;
  int Tag = 1;
  std::vector<std::string> Items;
  // What each item stands for: the device index for the device list, the
  // position for the others.
  std::vector<int> Values;
  int Selected = -1;  // -1 = nothing selected
  // The text the list's width is measured from (its widest entry).
  std::string WidthSample;

  std::string SelectedText() const;
};

// Values the checks need from the peripherals: the range of a width or height
// gauge and of an analog sensor, by number within the kind.
struct PeripheralRanges {
  std::function<int(int n, bool width)> GaugeRange;
  std::function<int(int n)> AnalogSensorRange;
};
// Ranges as the cell definition gives them before any gauge is calibrated: a
// digital gauge's stroke is 95 mm; an analog gauge or sensor reads 0..255 on a
// Corvin or expander line, 0..4095 elsewhere; an unconnected gauge has range 0.
PeripheralRanges DefaultRanges(const core::Workcell& cell);

class StatementEntry {
 public:
  enum class Opening { ShowDialog, AcceptedAtOnce, Cancelled };

  // editing is the line being edited, or null for a new statement.
  StatementEntry(const core::Workcell& cell, Stmt statement, const StatementLine* editing);

  int Statement() const { return m_statement; }
  // Also the help topic of the dialog and of its error messages.
  int HelpTopic() const { return m_statement; }
  bool Editing() const { return m_editing; }

  // --- Layout ---------------------------------------------------------------
  // Label k: word group k without trailing blanks; shown when not empty.
  const std::string& Label(int k) const { return m_labels.at(static_cast<std::size_t>(k)); }
  // Box k is shown when the template has field k (a list may cover it).
  bool BoxShown(int k) const;
  int FieldCode(int k) const;
  // The text whose width is the box's width: a string of "8"s for typed fields,
  // the widest entry for list fields (which get 500 twips more).
  std::string BoxWidthSample(int k) const;
  // The list shown in place of box k, or null.
  const EntryList* ListAt(int k) const;
  EntryList* ListAt(int k);

  EntryList& DeviceList() { return m_device; }
  EntryList& OnOffList() { return m_onOff; }
  EntryList& OperationList() { return m_operation; }
  const EntryList& DeviceList() const { return m_device; }
  const EntryList& OnOffList() const { return m_onOff; }
  const EntryList& OperationList() const { return m_operation; }

  const std::string& Box(int k) const { return m_boxes.at(static_cast<std::size_t>(k)); }
  void SetBox(int k, std::string text) { m_boxes.at(static_cast<std::size_t>(k)) = std::move(text); }
  // The box that has (or gets back) the focus.
  int FocusBox() const { return m_focus; }

  // --- Opening and accepting ------------------------------------------------
  // Applies the rules of opening: a statement without fields is accepted at
  // once; a missing sub-device or device shows its message and cancels; a single
  // sub-device or CNC device is filled in and may accept at once.
  Opening Open(core::Prompts& prompts);
  // Enter: copies the lists into their boxes, trims the boxes and runs the
  // statement's checks. A failed check shows its message in the error window,
  // moves the focus to the failing box and returns false.
  bool Accept(core::Prompts& prompts);

  // After a successful Accept: the rendered text and the field values.
  const std::string& Text() const { return m_text; }
  std::array<std::string, kMaxFields> Fields() const;

  // Where "Start <l> Program" looks for a file given without a folder, and the
  // peripheral ranges the IF-gauge and IF-sensor checks use.
  std::filesystem::path CurrentFolder;
  PeripheralRanges Ranges;

 private:
  struct Failure {
    int Box = 0;
    std::string Message;
  };
  void FillLists();
  void Preselect(EntryList& list, const std::string& value);
  // The statement's checks; the first failure, or a Failure with an empty message.
  Failure Check();
  Failure CheckField(int k, const FieldInfo& field);
  Failure CheckRange(int k, double lo, double hi) const;
  Failure CheckName(int k) const;
  Failure CheckLetter(int k);
  Failure CheckStartProgram();
  Failure CheckIfAxis();
  Failure CheckGaugeLimits(int n, bool width, bool sensor);

  const core::Workcell* m_cell;
  int m_statement;
  bool m_editing;
  const StatementTemplate* m_template;
  std::array<std::string, kEntryBoxes> m_labels;
  std::array<std::string, kEntryBoxes> m_boxes;
  EntryList m_device, m_onOff, m_operation;
  int m_focus = 0;
  std::string m_text;
};

// Sub-device counts of the cell as the dialog uses them: width and height gauges
// count their analog and digital kinds together.
int CountSubDevices(const core::Workcell& cell, std::int16_t subKind);

}  // namespace teska::language
