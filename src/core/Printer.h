// The printed listing of a window: text placed at character columns, bold and
// underline, pages. The desktop prints through Qt (to a PDF file when no printer
// is set up); tests record what was printed.
#pragma once

#include <string_view>

namespace teska::core {

struct FontSettings;

class Printer {
 public:
  virtual ~Printer() = default;

  // The printer font (face, size, bold, italic); a printer that cannot take it
  // keeps its own.
  virtual void SetFont(const FontSettings& /*font*/) {}

  // Prints text on the current line starting at a print column counted from 1
  // (a column is one average character width of the printer font).
  virtual void Print(int column, std::string_view text) = 0;
  // Ends the current line; an empty line when nothing was printed on it.
  virtual void EndLine() = 0;
  virtual void SetBold(bool on) = 0;
  virtual bool Bold() const = 0;
  virtual void SetUnderline(bool on) = 0;
  virtual void NewPage() = 0;
  // Sends the job to the printer.
  virtual void EndJob() = 0;
};

}  // namespace teska::core
