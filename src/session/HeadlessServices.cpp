/*
 * Holds one line under construction. Print overwrites it at a 1-based column, EndLine writes it
 * out, and NewPage and EndJob first write any text still pending.
 */
#include "session/HeadlessServices.h"

#include <ostream>

namespace teska::session {

void TextPrinter::Print(int column, std::string_view text) {
  // Columns below 2 map to index 0. Printing "ab" at column 5 over "xy" pads the line and gives
  // "xy  ab".
  const auto at = static_cast<std::size_t>(column > 1 ? column - 1 : 0);
  if (m_line.size() < at) m_line.resize(at, ' ');
  m_line.replace(at, text.size(), text);
}

void TextPrinter::EndLine() {
  m_out << m_line << '\n';
  m_line.clear();
}

void TextPrinter::NewPage() {
  if (!m_line.empty()) EndLine();
  m_out << '\f';
}

void TextPrinter::EndJob() {
  if (!m_line.empty()) EndLine();
  m_out.flush();
}

}  // namespace teska::session
