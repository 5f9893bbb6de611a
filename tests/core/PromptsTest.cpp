#include "core/Prompts.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace teska::core;

TEST(HeadlessPromptsTest, CarriageReturnsPrintAsLineBreaks) {
  // The system's texts break lines with a bare carriage return; on a terminal
  // the second half would overwrite the first.
  std::ostringstream out;
  HeadlessPrompts prompts(out);
  prompts.Message("Attempt to install Device type 5\rPlease report", "TESKA");
  prompts.Message("File a.tsk not valid\nunexpected end of file\r\nat byte 3", "Load");
  prompts.ErrorWindow("Cell A1 Not Clear\rTopic : x", 7);
  EXPECT_EQ(out.str(),
            "TESKA: Attempt to install Device type 5\nPlease report\n"
            "Load: File a.tsk not valid\nunexpected end of file\nat byte 3\n"
            "Teska Error: Cell A1 Not Clear\nTopic : x (help topic 7)\n");
}
