// The outside interfaces of a session without windows (the command line):
// listings go to a text stream, keystrokes have nowhere to go, and no window
// shows the workcell's windows.
#pragma once

#include <iosfwd>
#include <string>

#include "core/KeystrokeSink.h"
#include "core/Printer.h"
#include "core/Workcell.h"

namespace teska::session {

// Printed text as plain lines on a stream, each page ended by a form feed.
class TextPrinter : public core::Printer {
 public:
  explicit TextPrinter(std::ostream& out) : m_out(out) {}
  void Print(int column, std::string_view text) override;
  void EndLine() override;
  void SetBold(bool on) override { m_bold = on; }
  bool Bold() const override { return m_bold; }
  void SetUnderline(bool /*on*/) override {}
  void NewPage() override;
  void EndJob() override;

 private:
  std::ostream& m_out;
  std::string m_line;
  bool m_bold = false;
};

// No program receives typed listings without a desktop.
class NoKeystrokes : public core::KeystrokeSink {
 public:
  void TypeText(std::string_view /*text*/) override {}
  void PressKey(core::Key /*key*/) override {}
};

// No views: the windows the workcell loads exist as models only.
class NoViews : public core::WorkcellHost {};

}  // namespace teska::session
