// Printed listings through Qt's print support. Text is placed at character
// columns of the printer font; when no printer is set up the job goes to a PDF
// file instead.
#pragma once

#include <QFont>
#include <QString>
#include <memory>

#include "core/Printer.h"
#include "core/Workcell.h"

class QPainter;
class QPrinter;

namespace teska::platform {

class PrinterOutput : public core::Printer {
 public:
  // pdfPath: the file a job is written to when the system has no printer, or
  // always when forcePdf is set.
  explicit PrinterOutput(QString pdfPath, bool forcePdf = false);
  ~PrinterOutput() override;

  // The printer font; a face the printer lacks falls back to Qt's choice.
  void SetFont(const core::FontSettings& font) override;
  bool PrintsToPdf() const { return m_toPdf; }
  const QString& PdfPath() const { return m_pdfPath; }
  int PagesPrinted() const { return m_pages; }

  void Print(int column, std::string_view text) override;
  void EndLine() override;
  void SetBold(bool on) override;
  bool Bold() const override { return m_font.bold(); }
  void SetUnderline(bool on) override;
  void NewPage() override;
  void EndJob() override;

 private:
  // Starts the job on the first output.
  bool Begin();

  QString m_pdfPath;
  bool m_toPdf = false;
  QFont m_font;
  std::unique_ptr<QPrinter> m_printer;
  std::unique_ptr<QPainter> m_painter;
  int m_y = 0;
  int m_pages = 0;
};

}  // namespace teska::platform
