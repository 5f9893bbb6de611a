// teska-cli robot FILE --xyz as scripts see it: the pose of every line with the
// calibration of the file's device in teska.ini, the JSON document, the text
// listing and the exit codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/CncCliFixture.h"
#include "core/BinaryIo.h"
#include "core/DeviceKinds.h"
#include "robots/Kinematics.h"
#include "robots/RobotLine.h"
#include "robots/RobotSection.h"

using namespace teska;
using teska::testing::CliResult;

namespace {

class RobotXyzCliTest : public teska::testing::CncCliFixture {
 protected:
  RobotXyzCliTest() : CncCliFixture("teska-robot-xyz") {}

  // Builds a robot file in the fixture's folder: three tag bytes, the 16-bit value 4895, then the
  // section WriteRobotSection writes for the lines. A nonzero cut drops that many bytes from the
  // end to make a truncated file.
  void WriteRobotFile(const std::string& name, const std::string& tag,
                      const std::vector<robots::RobotLine>& lines, std::size_t cut = 0) const {
    core::BinaryWriter out;
    // Only the first three bytes of tag are written, so tag needs at least three characters.
    out.WriteBytes(reinterpret_cast<const std::uint8_t*>(tag.data()), 3);
    out.WriteInt16(4895);
    robots::WriteRobotSection(out, lines);
    core::Bytes data = out.Take();
    // With cut 0 the file is whole. The cut must not exceed the data's size.
    data.resize(data.size() - cut);
    std::ofstream(folder.File(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  }

  // Computes a line's expected coordinates in the test with ForwardSolution, formatted to two
  // decimals as the JSON shows them, so poses that are not hard-coded can still be compared
  // exactly.
  static std::string Xyz(std::int16_t kind, const robots::RobotLine& line,
                         const robots::ArmCalibration& calib) {
    robots::JointValues j{};
    // Copies the first j.size() values of the line into the joint array.
    for (std::size_t i = 0; i < j.size(); ++i) j[i] = line.values[i];
    // The result is dereferenced unchecked, so only lines with a forward solution are passed in.
    const auto pose = robots::ForwardSolution(kind, j, calib);
    char text[128];
    std::snprintf(text, sizeof text, "[%.2f, %.2f, %.2f]", pose->X, pose->Y, pose->Z);
    return text;
  }
};

const robots::RobotLine kHome{"HOME", 0, {128, 27, 128, 128, 128, 0, 128, 128, 0, 7}};
// This pose is not written out in the expected text; Xyz supplies it.
const robots::RobotLine kReach{"", 0, {90, 60, 160, 100, 150, 40, 125, 106, 0, 0}};
// A shoulder count no solution gives back: the pose is shown, not reachable.
const robots::RobotLine kBeyond{"3", 0, {128, 300, 128, 128, 128, 0, 128, 128, 0, 0}};

}  // namespace

// The JSON gives the model, then per line its 1-based number, name, joints, xyz to two decimals
// and a reachable flag.
TEST_F(RobotXyzCliTest, ListsEveryLineWithItsPoseInJson) {
  WriteRobotFile("arm.cor", "COR", {kHome, kReach, kBeyond});
  const CliResult result = Cli("robot arm.cor --xyz --json");
  ASSERT_EQ(result.Code, 0) << result.Err;
  // The expected pose of kReach uses the Corvin's default calibration.
  const robots::ArmCalibration defaults = robots::DefaultCalibration(core::kind::kCorvin);
  // Line 1: the arm level and straight ahead, 165 + 150 + 113 from the waist
  // (the hand's elevation count 128 tips it half a count).
  EXPECT_EQ(result.Out,
            "{\n"
            "  \"model\": \"Corvin\",\n"
            "  \"poses\": [\n"
            "    {\n"
            "      \"line\": 1,\n"
            "      \"name\": \"HOME\",\n"
            "      \"joints\": [128, 27, 128, 128, 128, 0, 128, 128, 0, 7],\n"
            "      \"xyz\": [0.00, 427.99, 374.20],\n"
            "      \"reachable\": true\n"
            "    },\n"
            "    {\n"
            "      \"line\": 2,\n"
            "      \"name\": \"\",\n"
            "      \"joints\": [90, 60, 160, 100, 150, 40, 125, 106, 0, 0],\n"
            "      \"xyz\": " +
                Xyz(core::kind::kCorvin, kReach, defaults) +
                ",\n"
                "      \"reachable\": true\n"
                "    },\n"
                "    {\n"
                "      \"line\": 3,\n"
                "      \"name\": \"3\",\n"
                "      \"joints\": [128, 300, 128, 128, 128, 0, 128, 128, 0, 0],\n"
                "      \"xyz\": [0.00, -418.46, 283.18],\n"
                "      \"reachable\": false\n"
                "    }\n"
                "  ]\n"
                "}\n");

  // The text listing: a heading and one line per program line.
  const CliResult text = Cli("robot --xyz arm.cor");
  ASSERT_EQ(text.Code, 0) << text.Err;
  // The text heading is the model, the kind's upper-case name in brackets and the line count.
  EXPECT_EQ(text.Out.substr(0, text.Out.find('\n')), "Corvin (CORVIN), 3 lines");
  // Text rows are tab-separated and round the coordinates to one decimal, so 427.99 shows as 428.0
  // and 374.20 as 374.2.
  EXPECT_NE(text.Out.find("1\tHOME\t128 27 128 128 128 0 128 128 0 7\tX 0.0 Y 428.0 Z 374.2\treachable\n"),
            std::string::npos)
      << text.Out;
  // kBeyond's row ends with "not reachable" instead.
  EXPECT_NE(text.Out.find("\tnot reachable\n"), std::string::npos);
}

TEST_F(RobotXyzCliTest, TheCalibrationComesFromTheDevicesSection) {
  // Appending a section named for the device kind gives the run a calibration other than the
  // default.
  std::ofstream(home / "teska.ini", std::ios::app) << "[OSPRANE+]\nf0=4000\nf1=1000\nGL=70\n";
  WriteRobotFile("slide.oss", "OSS", {{"A", 0, {4500, 960, 5020, 800, 800, 0, 800, 800, 3, 0}}});
  const CliResult result = Cli("robot slide.oss --json --xyz");
  ASSERT_EQ(result.Code, 0) << result.Err;
  EXPECT_NE(result.Out.find("\"model\": \"Osprane+\""), std::string::npos);
  // The expected calibration takes 4000, 1000 and 70 from that section. Its third field, 5020,
  // equals the line's third joint value.
  const robots::ArmCalibration calib{4000, 1000, 5020, 70};
  EXPECT_NE(
      result.Out.find("\"xyz\": " + Xyz(core::kind::kOspranePlus,
                                        {"A", 0, {4500, 960, 5020, 800, 800, 0, 800, 800, 3, 0}}, calib)),
      std::string::npos)
      << result.Out;

  // A Kelvarn's pose and its two-link inverse.
  WriteRobotFile("k.ke4", "KE4", {{"", 0, {3000, 5000, 625, 1, 0, 0, 0, 0, 0, 0}}});
  // No section for this kind is written, so the pose comes from its default calibration.
  const CliResult kelvarn = Cli("robot k.ke4 --xyz --json");
  ASSERT_EQ(kelvarn.Code, 0) << kelvarn.Err;
  EXPECT_NE(kelvarn.Out.find("\"model\": \"Kelvarn II EC\""), std::string::npos);
  EXPECT_NE(kelvarn.Out.find("\"reachable\": true"), std::string::npos) << kelvarn.Out;
}

// Files that are not valid robot programs exit 3. Wrong usage exits 2: robot without --xyz, --xyz
// on info, and robot with no file.
TEST_F(RobotXyzCliTest, RefusesWhatIsNotAValidRobotProgramAndWrongUsage) {
  WriteRobotFile("arm.cor", "COR", {kHome, kReach});
  // Three bytes cut from the end leave a truncated section.
  WriteRobotFile("cut.cor", "COR", {kHome, kReach}, 3);
  // A robot section behind the NCM tag is still refused.
  WriteRobotFile("mill.ncm", "NCM", {kHome});
  struct Case {
    const char* args;
    int code;
  };
  for (const Case& c : {Case{"robot cut.cor --xyz --json", 3}, Case{"robot mill.ncm --xyz --json", 3},
                        Case{"robot missing.cor --xyz --json", 3}, Case{"robot arm.cor", 2},
                        Case{"info arm.cor --xyz", 2}, Case{"robot --xyz", 2}}) {
    const CliResult result = Cli(c.args);
    EXPECT_EQ(result.Code, c.code) << c.args << "\n" << result.Err;
    // Even a refused file yields a JSON document on standard output when --json is given.
    if (c.code == 3) {
      EXPECT_NE(result.Out.find("\"result\": \"not valid\""), std::string::npos) << c.args;
    }
  }
}
