/*
 * Lists a robot position program with the Cartesian pose of each line. The file head must hold a
 * known version and a robot program tag. The section after the head is read into lines, and the
 * calibration comes from teska.ini under the device base name of the tag's kind. Each line's
 * joints give a forward pose and a reachability test, gathered as LinePose records. These are
 * written either as one JSON document or as tab-separated text.
 */
#include "app/cli/RobotCommands.h"

#include <cmath>
#include <ostream>
#include <vector>

#include "app/cli/Json.h"
#include "core/BinaryIo.h"
#include "core/DeviceKinds.h"
#include "core/IniFile.h"
#include "core/Workcell.h"
#include "robots/Kinematics.h"
#include "robots/RobotCalibration.h"
#include "robots/RobotLine.h"
#include "robots/RobotSection.h"

namespace teska::cli {

namespace {

// The robot kind of a program file's tag; 0 for any other tag.
std::int16_t KindOfTag(const std::string& tag) {
  // The tag is compared against the five robot kinds in turn, and the first whose program tag
  // matches is returned.
  for (const std::int16_t kind : {core::kind::kCorvin, core::kind::kOsprane, core::kind::kOspranePlus,
                                  core::kind::kKelvarn1, core::kind::kKelvarn2}) {
    if (core::ProgramFileTag(kind) == tag) return kind;
  }
  return 0;
}

// One output row. Number counts from 1. Line points into the lines vector, which is not changed
// after the rows are built, so the pointer stays valid. Pose is empty when the forward solution
// gives none.
struct LinePose {
  int Number = 0;
  const robots::RobotLine* Line = nullptr;
  std::optional<robots::CartesianPose> Pose;
  bool Reachable = false;
};

}  // namespace

int ListRobotPoses(const std::string& path, const CommandOptions& options, std::ostream& out,
                   std::ostream& err) {
  const auto head = ReadFileHead(path);
  const std::string invalid = "File " + path + " not valid";
  // Either the current or the old file version is accepted; a missing head or any other version is
  // refused before the file is read whole.
  if (!head || (head->Version != core::kFileVersion && head->Version != core::kOldFileVersion)) {
    err << "teska-cli: " << invalid << '\n';
    return RefuseFile(invalid, options, out);
  }
  const std::int16_t kind = KindOfTag(head->Tag);
  if (kind == 0) {
    const std::string message = "File " + path + " is not a robot position program";
    err << "teska-cli: " << message << '\n';
    return RefuseFile(message, options, out);
  }

  // The section follows the three-letter tag and the version.
  const core::Bytes data = core::ReadWholeFile(path);
  core::BinaryReader in(data, path);
  // These five bytes hold the three-letter tag and the version already checked; reading them
  // leaves the reader at the section.
  std::uint8_t header[5];
  in.ReadBytes(header, sizeof header);
  const std::vector<robots::RobotLine> lines = robots::ReadRobotSection(in);

  // A single robot's file is the first device of its kind, named by its kind.
  const std::string device(core::DeviceBaseName(kind));
  const core::IniFile ini(ProgramFolder() / "teska.ini");
  const robots::ArmCalibration calib = robots::ReadCalibrationSettings(&ini, device, kind).Arm;

  std::vector<LinePose> poses;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    robots::JointValues joints{};
    // Only the first joints.size() values of a line are used as joints, while both outputs print
    // every value of the line.
    for (std::size_t j = 0; j < joints.size(); ++j) joints[j] = lines[i].values[j];
    // Reachable tells whether the inverse solution, with the same calibration, finds this line's
    // joints again.
    poses.push_back({static_cast<int>(i + 1), &lines[i], robots::ForwardSolution(kind, joints, calib),
                     robots::FindsJointsAgain(kind, joints, calib)});
  }

  const std::string model(robots::ModelName(kind));
  if (options.Json) {
    Json list = Json::Array();
    for (const LinePose& p : poses) {
      Json joints = Json::Array();
      for (const std::int16_t v : p.Line->values) joints.Add(Json::Number(static_cast<long long>(v)));
      // With no pose, xyz stays a default Json, so "xyz" carries that value instead of an array.
      Json xyz;
      if (p.Pose) {
        xyz = Json::Array();
        for (double v : {p.Pose->X, p.Pose->Y, p.Pose->Z}) {
          // Two decimals, and a value that rounds to nothing is 0, not -0.
          v = std::round(v * 100.0) / 100.0;
          xyz.Add(Json::Number(v == 0.0 ? 0.0 : v, 2));
        }
      }
      Json item = Json::Object();
      item.Set("line", Json::Number(static_cast<long long>(p.Number)));
      item.Set("name", Json::String(p.Line->label));
      item.Set("joints", std::move(joints));
      item.Set("xyz", std::move(xyz));
      item.Set("reachable", Json::Bool(p.Reachable));
      list.Add(std::move(item));
    }
    Json document = Json::Object();
    document.Set("model", Json::String(model));
    document.Set("poses", std::move(list));
    document.Write(out);
    return kExitDone;
  }

  // The text form opens with model, device and a line count, singular for exactly one line. Each
  // row after it holds number, label, joint values, pose to one decimal and reachability,
  // separated by tabs.
  out << model << " (" << device << "), " << lines.size() << (lines.size() == 1 ? " line" : " lines") << '\n';
  for (const LinePose& p : poses) {
    out << p.Number << '\t' << p.Line->label << '\t';
    for (std::size_t j = 0; j < p.Line->values.size(); ++j) out << (j ? " " : "") << p.Line->values[j];
    out << '\t';
    if (p.Pose) {
      out << "X " << robots::FormatNumber(p.Pose->X, 1) << " Y " << robots::FormatNumber(p.Pose->Y, 1)
          << " Z " << robots::FormatNumber(p.Pose->Z, 1);
    } else {
      out << "no pose";
    }
    out << '\t' << (p.Reachable ? "reachable" : "not reachable") << '\n';
  }
  return kExitDone;
}

}  // namespace teska::cli
