// The log's spreadsheet as CSV files that a spreadsheet program opens: the
// topic "EXCEL|Sheet1" is the file Sheet1.csv in the project's folder, and the
// item "R7C5" its cell in row 7, column 5. Each write rewrites the file whole
// (a new file renamed over the old one), so a reader never sees half of it.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "language/ExecutionServices.h"

namespace teska::session {

// Rows of cells as CSV text, and back (fields with commas, quotes or line
// ends between double quotes, a quote doubled).
std::string WriteCsv(const std::vector<std::vector<std::string>>& rows);
std::vector<std::vector<std::string>> ReadCsv(std::string_view text);

class CsvLog : public language::LogLink {
 public:
  // folder: where the sheets are (the project's folder).
  explicit CsvLog(std::function<std::filesystem::path()> folder) : m_folder(std::move(folder)) {}

  // The file of a topic; empty when the topic names no sheet.
  std::filesystem::path FileOf(const std::string& topic) const;

  language::LinkAnswer Request(const std::string& topic, const std::string& item) override;
  language::LinkAnswer Poke(const std::string& topic, const std::string& item,
                            const std::string& value) override;

  // A cell written: its row (1-based) and that row's cells as they now are,
  // for the link that publishes rows.
  std::function<void(const std::string& topic, int row, const std::vector<std::string>& cells)> Written;

 private:
  std::function<std::filesystem::path()> m_folder;
};

}  // namespace teska::session
