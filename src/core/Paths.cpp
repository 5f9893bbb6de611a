/*
 * Handles paths written with either separator. ToNativeSeparators turns each '\' into '/', and
 * FileNamePart cuts after the last separator of either kind. When the exact name is not a regular
 * file, FindFileIgnoringCase scans the folder and compares names with SameText.
 */
#include "core/Paths.h"

#include <algorithm>

#include "core/Text.h"

namespace teska::core {
namespace fs = std::filesystem;

std::string ToNativeSeparators(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

std::string FileNamePart(std::string_view path) {
  const auto cut = path.find_last_of("\\/");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::optional<fs::path> FindFileIgnoringCase(const fs::path& path) {
  std::error_code ec;
  if (path.empty()) return std::nullopt;
  if (fs::is_regular_file(path, ec)) return path;
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const std::string wanted = path.filename().string();
  // The first case-insensitive match in directory order is returned; an error opening or walking
  // the folder ends the scan with nullopt.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && SameText(it->path().filename().string(), wanted)) return it->path();
  }
  return std::nullopt;
}

}  // namespace teska::core
