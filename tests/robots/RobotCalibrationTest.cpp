/*
 * Tests the per-robot calibration settings kept in teska.ini. An installed robot window reads its
 * own section, and any key that is missing or out of range takes its model's default. Settings
 * written by WriteCalibrationSettings are read back unchanged by ReadCalibrationSettings, and
 * reading with no file gives the defaults.
 */
#include "robots/RobotCalibration.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/DeviceKinds.h"
#include "core/IniFile.h"
#include "core/Workcell.h"
#include "robots/RobotProgramEditor.h"
#include "support/TempFolder.h"

using namespace teska;
using namespace teska::robots;

namespace {

class RobotCalibrationSettingsTest : public ::testing::Test {
 protected:
  // m_ini is declared after m_folder, so the temporary folder exists before the file path is built
  // from it.
  RobotCalibrationSettingsTest() : m_ini(m_folder.Path() / "teska.ini") {}

  // Replaces the whole file with the given text.
  void WriteIni(const std::string& text) { std::ofstream(m_ini.Path()) << text; }

  // A cell with the robot of `kind` installed; returns its slot.
  int Install(core::Workcell& cell, std::int16_t kind) {
    int entry = -1;
    EXPECT_TRUE(cell.InstallDevice(kind, entry));
    return cell.Devices[static_cast<std::size_t>(entry)].TableIndex;
  }
  static core::WindowFactory Factory() {
    core::WindowFactory factory;
    RegisterWindows(factory);
    return factory;
  }

  teska::testing::TempFolder m_folder;
  core::IniFile m_ini;
};

TEST_F(RobotCalibrationSettingsTest, TheRobotWindowReadsItsSectionWithTheModelsDefaults) {
  // GL=5000 and GT=9 are outside their ranges and fall back to 117 and 0. The mixed-case keys f0
  // and F1 are still read.
  WriteIni("[CORVIN]\nf0=130\nF1=20\nGL=5000\nGT=9\n[OSPRANE 2]\nf2=5100\ngl=91\ngt=1\n");
  // The cell reads its robots' settings from this ini file.
  core::Workcell cell({.ini = &m_ini}, Factory());
  const int corvin = Install(cell, core::kind::kCorvin);
  const int osprane = Install(cell, core::kind::kOsprane);
  const int other = Install(cell, core::kind::kOsprane);
  const int kelvarn = Install(cell, core::kind::kKelvarn1);

  // Each lookup reads the calibration held by that slot's robot view.
  const auto calib = [&](int slot) {
    return CalibrationOf(cell.RobotViews.at(static_cast<std::size_t>(slot)));
  };
  // Keys are not case-sensitive; a gripper length or type out of its range
  // takes the default.
  EXPECT_EQ(calib(corvin).Arm.F0, 130);
  EXPECT_EQ(calib(corvin).Arm.F1, 20);
  EXPECT_EQ(calib(corvin).Arm.F2, 128);
  EXPECT_EQ(calib(corvin).Arm.GripLength, 117);
  EXPECT_EQ(calib(corvin).GripType, 0);
  // The first Osprane is "OSPRANE", which has no section; the second has one.
  EXPECT_EQ(calib(osprane).Arm.F0, 4500);
  EXPECT_EQ(calib(osprane).Arm.F2, 5020);
  EXPECT_EQ(calib(other).Arm.F0, 4500);
  EXPECT_EQ(calib(other).Arm.F1, 960);
  EXPECT_EQ(calib(other).Arm.F2, 5100);
  EXPECT_EQ(calib(other).Arm.GripLength, 91);
  EXPECT_EQ(calib(other).GripType, 1);
  // The Kelvarn has no section, so all three values are its model's defaults.
  EXPECT_EQ(calib(kelvarn).Arm.F0, 3300);
  EXPECT_EQ(calib(kelvarn).Arm.F1, 4200);
  EXPECT_EQ(calib(kelvarn).Arm.F2, 625);
}

TEST_F(RobotCalibrationSettingsTest, WrittenSettingsAreReadBack) {
  // The f0=1 already in the section is replaced by the write.
  WriteIni("[OSPRANE]\nf0=1\n");
  const CalibrationSettings written{{4400, 1000, 5000, 250}, 4};
  WriteCalibrationSettings(m_ini, "OSPRANE", written);
  const CalibrationSettings read = ReadCalibrationSettings(&m_ini, "OSPRANE", core::kind::kOsprane);
  EXPECT_EQ(read.Arm.F0, 4400);
  EXPECT_EQ(read.Arm.F1, 1000);
  EXPECT_EQ(read.Arm.F2, 5000);
  EXPECT_EQ(read.Arm.GripLength, 250);
  EXPECT_EQ(read.GripType, 4);
  // Without a settings file every value is the default.
  const CalibrationSettings none = ReadCalibrationSettings(nullptr, "OSPRANE", core::kind::kOsprane);
  EXPECT_EQ(none.Arm.F0, 4500);
  EXPECT_EQ(none.Arm.GripLength, 117);
}

}  // namespace
