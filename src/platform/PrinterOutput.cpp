/*
 * Draws listings on a QPrinter through a QPainter that the first output call starts and that
 * EndJob or the destructor ends. Text is placed by character column and line. Print draws on the
 * current line, and EndLine moves down one line spacing, starting a new page when the next line
 * would not fit. Font changes can come at any time and take effect on the painter once it exists.
 */
#include "platform/PrinterOutput.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include "platform/QtText.h"

namespace teska::platform {

PrinterOutput::PrinterOutput(QString pdfPath, bool forcePdf)
    : m_pdfPath(std::move(pdfPath)),
      m_toPdf(forcePdf || QPrinterInfo::availablePrinterNames().isEmpty()),
      m_font(QStringLiteral("Courier New"), 10) {}

PrinterOutput::~PrinterOutput() { EndJob(); }

void PrinterOutput::SetFont(const core::FontSettings& font) {
  if (!font.Face.empty()) m_font.setFamily(Q(font.Face));
  if (font.Size > 0) m_font.setPointSizeF(font.Size);
  m_font.setBold(font.Bold != 0);
  m_font.setItalic(font.Italic != 0);
  // Font changes made before the job starts are kept in m_font, and Begin applies them when it
  // creates the painter.
  if (m_painter) m_painter->setFont(m_font);
}

bool PrinterOutput::Begin() {
  if (m_painter) return true;
  m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  if (m_toPdf) {
    m_printer->setOutputFormat(QPrinter::PdfFormat);
    m_printer->setOutputFileName(m_pdfPath);
  }
  m_painter = std::make_unique<QPainter>();
  // If the painter cannot start, both objects are dropped so the next output call tries again; the
  // output of this call is lost.
  if (!m_painter->begin(m_printer.get())) {
    m_painter.reset();
    m_printer.reset();
    return false;
  }
  m_painter->setFont(m_font);
  m_y = 0;
  m_pages = 1;
  return true;
}

void PrinterOutput::Print(int column, std::string_view text) {
  if (!Begin()) return;
  const QFontMetrics metrics(m_painter->font(), m_printer.get());
  // Columns count from 1 in average character widths: column 5 at width 60 starts at x = 240.
  // Column 1 or below goes to the left edge.
  const int x = std::max(0, column - 1) * metrics.averageCharWidth();
  // drawText takes a baseline, so the ascent is added to get from the line's top to its baseline.
  m_painter->drawText(x, m_y + metrics.ascent(), Q(text));
}

void PrinterOutput::EndLine() {
  if (!Begin()) return;
  const QFontMetrics metrics(m_painter->font(), m_printer.get());
  m_y += metrics.lineSpacing();
  const int pageHeight = m_printer->pageLayout().paintRectPixels(m_printer->resolution()).height();
  // The check looks one line ahead: a new page starts as soon as the next line would pass the
  // bottom of the printable area.
  if (m_y + metrics.lineSpacing() > pageHeight) NewPage();
}

void PrinterOutput::SetBold(bool on) {
  m_font.setBold(on);
  if (m_painter) m_painter->setFont(m_font);
}

void PrinterOutput::SetUnderline(bool on) {
  m_font.setUnderline(on);
  if (m_painter) m_painter->setFont(m_font);
}

void PrinterOutput::NewPage() {
  if (!Begin()) return;
  m_printer->newPage();
  m_y = 0;
  ++m_pages;
}

// A failure to end the job is ignored: the listing is as complete as it got.
void PrinterOutput::EndJob() {
  // Because the pointers are reset, a second call, or a call with no job, does nothing more.
  if (m_painter) m_painter->end();
  m_painter.reset();
  m_printer.reset();
}

}  // namespace teska::platform
