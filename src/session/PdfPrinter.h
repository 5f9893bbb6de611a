// A printer without a print system: the job becomes a small PDF file of A4
// landscape pages in the standard Courier faces (no fonts embedded), one text run per
// printed piece, so the listing's text can be read back from the file. The
// command line prints with it; the desktop prints through Qt.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/Printer.h"

namespace teska::session {

class PdfPrinter : public core::Printer {
 public:
  explicit PdfPrinter(std::filesystem::path path) : m_path(std::move(path)) {}

  // The size (1..72 points), bold and italic; the face is always Courier.
  void SetFont(const core::FontSettings& font) override;
  void Print(int column, std::string_view text) override;
  void EndLine() override;
  void SetBold(bool on) override { m_bold = on; }
  bool Bold() const override { return m_bold; }
  void SetUnderline(bool on) override { m_underline = on; }
  void NewPage() override;
  // Writes the file (replacing it whole) when anything was printed; throws
  // core::IoError when it cannot be written.
  void EndJob() override;

  int PagesPrinted() const { return m_pagesWritten; }

 private:
  void Begin();

  std::filesystem::path m_path;
  double m_size = 10.0;
  bool m_bold = false;
  bool m_italic = false;
  bool m_underline = false;
  bool m_started = false;
  double m_y = 0.0;
  std::vector<std::string> m_pages;  // content streams, the last one open
  int m_pagesWritten = 0;
};

}  // namespace teska::session
