// A fresh folder of its own under the system's temporary folder (TMPDIR), made
// with mkdtemp so that tests running side by side never meet, and removed with
// everything in it when the object goes. Needs neither GoogleTest nor Qt.
//
// TESKA_KEEP_TEST_FILES=1 keeps the folders and names them on stderr, to look
// at what a test wrote (screenshots, saved projects).
#pragma once

#include <stdlib.h>  // mkdtemp

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace teska::testing {

class TempFolder {
 public:
  // The prefix only helps to tell a kept folder apart.
  explicit TempFolder(std::string_view prefix = "teska-test") {
    std::string pattern = (std::filesystem::temp_directory_path() / std::string(prefix)).string() + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::system_error(errno, std::generic_category(), "cannot make a temporary folder " + pattern);
    }
    m_path = pattern;
  }
  ~TempFolder() {
    const char* keep = std::getenv("TESKA_KEEP_TEST_FILES");
    if (keep != nullptr && *keep != '\0' && std::string_view(keep) != "0") {
      std::fprintf(stderr, "kept %s\n", m_path.c_str());
      return;
    }
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return m_path; }
  // A name inside the folder; nothing is created.
  std::filesystem::path File(std::string_view name) const { return m_path / name; }

 private:
  std::filesystem::path m_path;
};

}  // namespace teska::testing
