/*
 * Works out the Teach mode menu of a robot window from the robot's status and its device record.
 * The constructor hides and disables items once. Opening re-enables items each time the menu drops
 * down, Select turns a choice into a teach mode, and Refresh moves the tick to match the record.
 * Select relies on the item order: the first six items map one-to-one onto teach modes 1 to 6, so
 * Select and Refresh stay in step only while that order holds.
 */
#include "robots/RobotTeachMenu.h"

#include "core/Workcell.h"
#include "hardware/IoLayer.h"
#include "robots/RobotProgramEditor.h"

namespace teska::robots {

namespace st = hardware::status;

namespace {

// The robot's status: the window's timer keeps it current; before its first
// poll the controller is asked, without touching what the window commands.
hardware::RobotStatus ReadStatus(RobotProgramEditor& robot) {
  // The timer's copy is taken first. A nonzero controller kind shows it has been polled at least
  // once.
  hardware::RobotStatus status = robot.Status;
  if (status[st::kControllerKind] != 0) return status;
  const RobotWindowServices* services = robot.Services();
  // The controller is only asked into this local copy. Without services, I/O or a device index,
  // the all-zero status comes back, so the constructor's switch falls to its default and every
  // item stays visible.
  if (services && services->Io && robot.DeviceIndex() >= 0)
    services->Io->ReadRobotStatus(static_cast<std::int16_t>(robot.DeviceIndex()), status);
  return status;
}

}  // namespace

TeachModeMenu::TeachModeMenu(RobotProgramEditor& robot) : m_robot(robot) {
  const hardware::RobotStatus status = ReadStatus(robot);
  // Only the controller kinds listed here hide anything. Any other kind, including one not yet
  // known (0), keeps all items visible.
  switch (status[st::kControllerKind]) {
    case 2:  // Corvin
      m_items[Pendant].Visible = false;
      m_items[LeadByNoseSlow].Visible = false;
      break;
    case 3:   // Osprane
    case 14:  // Osprane on its slide
      m_items[LeadByNoseSlow].Visible = false;
      break;
    default: break;
  }
  for (const Item i : {LeadByNose, Brisquel, BrisquelCombined}) m_items[i].Enabled = false;
  Refresh();
}

// Runs on every opening, so enablement follows the current connection and pendant rather than what
// was true when the window was created.
void TeachModeMenu::Opening() {
  const hardware::RobotStatus status = ReadStatus(m_robot);
  if (status[st::kConnection] == hardware::connection::kOnline) {
    for (const Item i : {Keyboard, Pendant, Simulator}) m_items[i].Enabled = true;
    if (status[st::kPendant] != 1) {
      for (const Item i : {Simulator, SimulatorCombined, Brisquel, BrisquelCombined})
        m_items[i].Enabled = false;
    }
  } else {
    // The loop starts at 1, so Keyboard keeps whatever state it had while the robot is offline.
    for (int i = 1; i < kItems; ++i) {
      if (i != kSeparator) m_items[static_cast<std::size_t>(i)].Enabled = false;
    }
  }
  // Nothing offers Lead by Nose. A recording needs what the Simulator needs:
  // the robot online with the teach pendant.
  m_items[LeadByNose].Enabled = false;
  // These two lines run after both branches, so each Brisquel item ends up exactly as enabled as
  // its Simulator counterpart.
  m_items[Brisquel].Enabled = m_items[Simulator].Enabled;
  m_items[BrisquelCombined].Enabled = m_items[SimulatorCombined].Enabled;
}

void TeachModeMenu::Select(int item) {
  // Out-of-range numbers and the separator are rejected before indexing, so a stray item number
  // can never reach m_items.
  if (item < 0 || item >= kItems || item == kSeparator) return;
  const State& state = m_items[static_cast<std::size_t>(item)];
  if (!state.Visible || !state.Enabled) return;
  // Items 0 to 5 become teach modes 1 to 6. For example, Pendant (index 3) sets mode 4, and
  // Refresh then ticks index 4 - 1 = 3 again.
  if (item <= SimulatorCombined) {
    m_robot.SetTeachMode(static_cast<std::int16_t>(item + 1));
  } else {
    m_robot.SetTeachMode(item == Brisquel ? teach::kBrisquel : teach::kBrisquelCombined);
    m_robot.RunCommand("InitTele");
  }
  // The tick is taken again from the record, not from the item chosen, so it shows whatever mode
  // the editor actually stored.
  Refresh();
}

void TeachModeMenu::Refresh() {
  const core::DeviceRecord* record = m_robot.Record();
  // Without a device record, Keyboard's mode is assumed, so Keyboard gets the tick.
  const std::int16_t mode = record ? record->TeachMode : teach::kKeyboard;
  if (mode > 252) return;
  for (State& s : m_items) s.Checked = false;
  // Mode n ticks item n - 1. A mode of 0, or one between kItems + 1 and 252, leaves every item
  // unticked.
  if (mode >= 1 && mode <= kItems) m_items[static_cast<std::size_t>(mode - 1)].Checked = true;
}

}  // namespace teska::robots
