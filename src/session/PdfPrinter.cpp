/*
 * Implements the printer interface by collecting PDF page content in memory and writing a whole
 * PDF file when the job ends. Print, EndLine and NewPage each start the job on first use. EndLine
 * moves the baseline down one line and opens a new page once it passes the bottom margin. EndJob
 * lays out the catalog, the page tree, four Courier fonts, and each page with its content stream.
 * It then writes the cross-reference table from the recorded byte offsets and resets the printer
 * for the next job.
 */
#include "session/PdfPrinter.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "core/BinaryIo.h"
#include "core/Cp1252.h"
#include "core/Workcell.h"

namespace teska::session {

namespace {

// A4 landscape in points: a CNC listing's comments start past column 80.
constexpr double kPageWidth = 842.0;
constexpr double kPageHeight = 595.0;
constexpr double kMargin = 36.0;
// Courier's glyphs are 0.6 em wide; lines are 1.2 em apart.
constexpr double kCharWidth = 0.6;
constexpr double kLineSpacing = 1.2;

std::string Number(double value) {
  char text[32];
  // Numbers are written with two decimals, e.g. 549.0 becomes "549.00".
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// A PDF string literal of Windows-1252 bytes (the fonts' WinAnsiEncoding).
std::string PdfString(std::string_view utf8) {
  std::string out = "(";
  // Text is converted to Windows-1252 first, so one byte is one glyph.
  for (const char c : core::Utf8ToCp1252(utf8)) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 32 || byte >= 127) {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", byte);
      out += octal;
    } else {
      out += c;
    }
  }
  return out + ")";
}

}  // namespace

void PdfPrinter::SetFont(const core::FontSettings& font) {
  // A size outside 1..72 keeps the previous size.
  if (font.Size >= 1.0F && font.Size <= 72.0F) m_size = font.Size;
  m_bold = font.Bold != 0;
  m_italic = font.Italic != 0;
}

void PdfPrinter::Begin() {
  if (m_started) return;
  m_started = true;
  m_pages.emplace_back();
  // The first baseline sits one font size below the top margin: 595 - 36 - 10 = 549 at 10 points.
  m_y = kPageHeight - kMargin - m_size;
}

void PdfPrinter::Print(int column, std::string_view text) {
  Begin();
  if (text.empty()) return;
  // Column 1 is at the margin; at 10 points, column 81 is at 36 + 80 × 6 = 516.
  const double x = kMargin + std::max(0, column - 1) * kCharWidth * m_size;
  // Faces 1..4 match /F1../F4: plain, bold, oblique and bold oblique.
  const int face = (m_bold ? 1 : 0) + (m_italic ? 2 : 0) + 1;
  std::string& page = m_pages.back();
  page += "BT /F" + std::to_string(face) + " " + Number(m_size) + " Tf " + Number(x) + " " + Number(m_y) +
          " Td " + PdfString(text) + " Tj ET\n";
  if (m_underline) {
    // The width is counted in Windows-1252 bytes so it matches the glyphs drawn. The rule is
    // size/20 thick and 0.15 em below the baseline.
    const double width = static_cast<double>(core::Utf8ToCp1252(text).size()) * kCharWidth * m_size;
    const double y = m_y - 0.15 * m_size;
    page += Number(m_size / 20.0) + " w " + Number(x) + " " + Number(y) + " m " + Number(x + width) + " " +
            Number(y) + " l S\n";
  }
}

void PdfPrinter::EndLine() {
  Begin();
  m_y -= kLineSpacing * m_size;
  // At 10 points the baseline falls 12 per line, so 43 lines fit (baselines 549 down to 45) before
  // a new page.
  if (m_y < kMargin) NewPage();
}

void PdfPrinter::NewPage() {
  Begin();
  m_pages.emplace_back();
  m_y = kPageHeight - kMargin - m_size;
}

void PdfPrinter::EndJob() {
  if (!m_started) return;
  std::vector<std::size_t> offsets;
  std::ostringstream pdf;
  // The high bytes on the second line mark the file as binary.
  pdf << "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  auto object = [&](const std::string& body) {
    offsets.push_back(static_cast<std::size_t>(pdf.tellp()));
    pdf << offsets.size() << " 0 obj\n" << body << "\nendobj\n";
  };
  const std::size_t pages = m_pages.size();
  // 1 catalog, 2 page tree, 3..6 fonts, then a page and its content per page.
  object("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  // Page p is object 7 + 2p and its content is 8 + 2p, so two pages are objects 7 and 9.
  for (std::size_t p = 0; p < pages; ++p) kids += std::to_string(7 + 2 * p) + " 0 R ";
  object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  for (const char* face : {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"})
    object(std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + face +
           " /Encoding /WinAnsiEncoding >>");
  for (std::size_t p = 0; p < pages; ++p) {
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Number(kPageWidth) + " " + Number(kPageHeight) +
           "] /Resources << /Font << /F1 3 0 R /F2 4 0 R /F3 5 0 R /F4 6 0 R >> >> /Contents " +
           std::to_string(8 + 2 * p) + " 0 R >>");
    const std::string& content = m_pages[p];
    object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
  }
  const auto xref = static_cast<std::size_t>(pdf.tellp());
  // Entry 0 is the head of the free list; two pages give objects 1..10 and /Size 11.
  pdf << "xref\n0 " << offsets.size() + 1 << "\n0000000000 65535 f \n";
  for (const std::size_t offset : offsets) {
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf << line;
  }
  pdf << "trailer\n<< /Size " << offsets.size() + 1 << " /Root 1 0 R >>\nstartxref\n" << xref << "\n%%EOF\n";
  // The printer is reset before the file is written, so the job has ended even if the write
  // throws.
  m_pagesWritten = static_cast<int>(pages);
  m_pages.clear();
  m_started = false;
  core::WriteFileAtomically(m_path, pdf.str());
}

}  // namespace teska::session
