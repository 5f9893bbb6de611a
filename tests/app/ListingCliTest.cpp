// teska-cli listing: the demonstration project's whole listing as a PDF, its
// text (read back by pdftotext) against a golden file, with the heading's time
// fixed; and the command's refusals.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Lines without their trailing blanks: the layout's padding is not the listing.
std::string WithoutTrailingBlanks(const std::string& text) {
  std::string out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    line.erase(line.find_last_not_of(" \t") + 1);
    out += line + '\n';
  }
  return out;
}

class ListingCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home = folder.Path() / "home";
    fs::create_directories(home);
    std::ofstream(home / "teska.ini") << "[PulseBoard]\nLevel=2\nUSBBackend=none\n[Printer]\nIndent=5\n";
  }
  // Runs in the source folder, so that the project's name in the heading is
  // the relative one given.
  int Cli(const std::string& args) const {
    const std::string command = "cd '" TESKA_SOURCE_DIR "' && TESKA_HOME='" + home.string() +
                                "' TESKA_USB_BACKEND= '" TESKA_CLI "' " + args + " >'" +
                                folder.File("stdout").string() + "' 2>'" + folder.File("stderr").string() +
                                "'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  teska::testing::TempFolder folder;
  fs::path home;
};

}  // namespace

TEST_F(ListingCliTest, DemoProjectListingMatchesItsGoldenText) {
  const fs::path pdf = folder.File("demo.pdf");
  ASSERT_EQ(Cli("listing data/demo/Demo.tsk -o '" + pdf.string() + "' --time '14:05 07/08/26'"), 0)
      << ReadText(folder.File("stderr"));
  ASSERT_EQ(ReadText(pdf).rfind("%PDF-1.4", 0), 0U);
  const fs::path text = folder.File("demo.txt");
  ASSERT_EQ(
      std::system(("pdftotext -layout -fixed 6 '" + pdf.string() + "' '" + text.string() + "'").c_str()), 0)
      << "pdftotext (poppler-utils, scripts/deps.sh) reads the PDF back";
  const std::string actual = WithoutTrailingBlanks(ReadText(text));
  const fs::path golden =
      fs::path(TESKA_SOURCE_DIR) / "tests" / "golden" / "cli" / "listing" / "expected.txt";
  // TESKA_UPDATE_GOLDEN=1 takes the output as the new golden file (review its diff).
  if (std::getenv("TESKA_UPDATE_GOLDEN") != nullptr) std::ofstream(golden, std::ios::binary) << actual;
  EXPECT_EQ(actual, ReadText(golden));
  // The settings file is read, never written.
  EXPECT_EQ(ReadText(home / "teska.ini"), "[PulseBoard]\nLevel=2\nUSBBackend=none\n[Printer]\nIndent=5\n");
}

TEST_F(ListingCliTest, RefusesWhatItCannotList) {
  const std::string out = " -o '" + folder.File("x.pdf").string() + "'";
  EXPECT_EQ(Cli("listing data/demo/Demo.tsk" + out + " --time '25:00 01/01/26'"), 2);
  EXPECT_EQ(Cli("listing data/demo/Demo.tsk"), 2);  // no -o
  EXPECT_EQ(Cli("info data/demo/Demo.tsk --time '10:00 01/01/26'"), 2);
  EXPECT_EQ(Cli("listing data/demo/NoSuchProject.tsk" + out), 3);
  EXPECT_FALSE(fs::exists(folder.File("x.pdf")));
}
