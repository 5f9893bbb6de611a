/*
 * Reads and writes single cells of CSV sheets for the log link. Request and Poke both turn the
 * topic into a file with FileOf and the item into a 1-based row and column with CellOf. Request
 * reads the whole file with ReadCsv and answers with one cell followed by CR LF. Poke reads the
 * file, grows the rows to reach the cell, writes everything back through WriteCsv into a ".new"
 * file, renames that over the sheet, and only then calls Written with the changed row.
 */
#include "session/CsvLog.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

namespace teska::session {

namespace {

// "R7C5" → 7, 5; false when the item is not such a cell.
bool CellOf(const std::string& item, int& row, int& column) {
  // Either all upper or all lower case is accepted, so "r7c5" works but "R7c5" does not; sscanf
  // ignores anything after the column number.
  if (std::sscanf(item.c_str(), "R%dC%d", &row, &column) != 2 &&
      std::sscanf(item.c_str(), "r%dc%d", &row, &column) != 2)
    return false;
  // R0C1 and cells past 1048576 rows or 16384 columns are rejected.
  return row >= 1 && column >= 1 && row <= 1048576 && column <= 16384;
}

bool NeedsQuotes(const std::string& field) {
  // A field is quoted when it holds a comma, a quote, CR or LF, or when it starts or ends with a
  // space.
  return field.find_first_of(",\"\r\n") != std::string::npos ||
         (!field.empty() && (field.front() == ' ' || field.back() == ' '));
}

}  // namespace

std::string WriteCsv(const std::vector<std::vector<std::string>>& rows) {
  std::string out;
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c > 0) out += ',';
      if (NeedsQuotes(row[c])) {
        out += '"';
        for (const char ch : row[c]) {
          // Each quote is doubled inside the quotes, so a"b is written as "a""b".
          if (ch == '"') out += '"';
          out += ch;
        }
        out += '"';
      } else {
        out += row[c];
      }
    }
    // Every row ends with CR LF, the last one included, and an empty row is just CR LF.
    out += "\r\n";
  }
  return out;
}

std::vector<std::vector<std::string>> ReadCsv(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;
  bool any = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Marks that the current line has text, so a final line end adds no extra row: "a,b\r\n" and
    // "a,b" both give the single row {"a","b"}.
    any = true;
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      row.push_back(std::move(field));
      field.clear();
    } else if (c == '\r' || c == '\n') {
      // CR LF counts as one line end, and a lone CR or LF also ends a row, so "\n\n" gives two
      // rows of one empty field each.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      row.push_back(std::move(field));
      field.clear();
      rows.push_back(std::move(row));
      row.clear();
      any = false;
    } else {
      field += c;
    }
  }
  // Empty text gives no rows at all.
  if (any) {
    row.push_back(std::move(field));
    rows.push_back(std::move(row));
  }
  return rows;
}

std::filesystem::path CsvLog::FileOf(const std::string& topic) const {
  // Only the text after the first '|' names the sheet, and when there is no bar the whole topic
  // does: " EXCEL| Sheet1 " becomes folder/Sheet1.csv.
  const std::size_t bar = topic.find('|');
  std::string sheet = bar == std::string::npos ? topic : topic.substr(bar + 1);
  while (!sheet.empty() && sheet.back() == ' ') sheet.pop_back();
  while (!sheet.empty() && sheet.front() == ' ') sheet.erase(0, 1);
  // A sheet's name is a file name in the project's folder, never a path.
  if (sheet.empty() || sheet.find_first_of("/\\") != std::string::npos || sheet == "." || sheet == "..")
    return {};
  // The folder function is called on every lookup, so a change of project folder takes effect on
  // the next request.
  return m_folder() / (sheet + ".csv");
}

language::LinkAnswer CsvLog::Request(const std::string& topic, const std::string& item) {
  int row = 0, column = 0;
  const std::filesystem::path file = FileOf(topic);
  if (file.empty() || !CellOf(item, row, column)) return {false, {}, "Invalid topic or item"};
  std::ifstream in(file, std::ios::binary);
  if (!in) return {true, "\r\n", {}};  // a sheet not written yet is empty
  std::stringstream text;
  text << in.rdbuf();
  const auto rows = ReadCsv(text.str());
  std::string value;
  // The row check comes first, so rows[row - 1] is only indexed when it exists; R9C1 of a
  // three-row sheet, or a column past the end of its row, reads as an empty value.
  if (static_cast<std::size_t>(row) <= rows.size() &&
      static_cast<std::size_t>(column) <= rows[row - 1].size())
    value = rows[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
  return {true, value + "\r\n", {}};
}

language::LinkAnswer CsvLog::Poke(const std::string& topic, const std::string& item,
                                  const std::string& value) {
  int row = 0, column = 0;
  const std::filesystem::path file = FileOf(topic);
  if (file.empty() || !CellOf(item, row, column)) return {false, {}, "Invalid topic or item"};
  std::vector<std::vector<std::string>> rows;
  if (std::ifstream in(file, std::ios::binary); in) {
    std::stringstream text;
    text << in.rdbuf();
    rows = ReadCsv(text.str());
  }
  // Missing rows and cells are filled with empty strings: poking R3C2 into an empty sheet writes
  // "\r\n\r\n,value\r\n".
  if (rows.size() < static_cast<std::size_t>(row)) rows.resize(static_cast<std::size_t>(row));
  auto& cells = rows[static_cast<std::size_t>(row - 1)];
  if (cells.size() < static_cast<std::size_t>(column)) cells.resize(static_cast<std::size_t>(column));
  cells[static_cast<std::size_t>(column - 1)] = value;
  // The temporary file sits beside the sheet, as Sheet1.csv.new.
  const std::filesystem::path temporary = file.string() + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << WriteCsv(rows);
    out.flush();
    // The stream is checked after the flush, so a failed write is caught before the rename; the
    // partial file is then removed.
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return {false, {}, "Cannot write " + file.string()};
    }
  }
  std::error_code ec;
  // std::filesystem::rename replaces an existing sheet, so the old file stays whole until the new
  // one is complete.
  std::filesystem::rename(temporary, file, ec);
  if (ec) {
    std::filesystem::remove(temporary, ec);
    return {false, {}, "Cannot write " + file.string()};
  }
  // Written sees the row as it was written, and only after the rename succeeded.
  if (Written) Written(topic, row, rows[static_cast<std::size_t>(row - 1)]);
  return {true, {}, {}};
}

}  // namespace teska::session
