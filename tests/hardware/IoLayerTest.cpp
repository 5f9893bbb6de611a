/*
 * Tests the I/O layer against simulated USB modules. It checks how modules fill slots by their
 * identity switches, how many opens the speed test costs, and the quiet offline state. It then
 * checks the exact port traffic of register writes and reads, bank selects, output lines, input
 * reads, pulses and gauge reads. Traffic is written as "W(port,value)" and "R(port)" strings.
 * Finally it checks that every port failure ends the run and takes the program offline. The
 * fixture's TakeTraffic clears the log after each comparison, so each expectation covers one
 * operation only.
 */
#include "hardware/IoLayer.h"

#include <gtest/gtest.h>

#include <functional>

#include "HardwareFixture.h"
#include "core/Workcell.h"

using namespace teska;
using hardware::ControllerKind;
using Op = hardware::SimulatedUsbModules::Op;
using Traffic = std::vector<std::string>;
using teska::testing::HardwareTest;

namespace {
// Appended to every failure message that leaves the program offline.
const std::string kOffline = "\n\nTESKA will continue OFFLINE";

// Traffic of a register write and a register read in the protocol notation.
Traffic RegisterWrite(int reg, int v) {
  // Register number on port 3, value on port 0, then port 2 pulsed to 4 and back to 0.
  return {"W(2,0)", "W(3," + std::to_string(reg) + ")", "W(0," + std::to_string(v) + ")", "W(2,4)", "W(2,0)"};
}
// Writes 254 on port 3, then pulses port 2 with 6.
const Traffic kBankSelect = {"W(3,254)", "W(2,6)", "W(2,0)"};
// Concatenates the parts in argument order.
Traffic Join(std::initializer_list<Traffic> parts) {
  Traffic all;
  for (const Traffic& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
}  // namespace

// --- Start-up ---------------------------------------------------------------------

TEST_F(HardwareTest, ModulesFillTheSlotsOfTheirIdentitySwitches) {
  // Identities 0xE0 and 0xB0 are devices 1 and 3, so they fill slots 0 and 2 (device number − 1),
  // and slot 1 stays empty. Online() reads −1 after a start-up that found modules. One title is
  // shown per module.
  StartUp({{0xE0, ControllerKind::None}, {0xB0, ControllerKind::None}});
  EXPECT_EQ(m_io.Online(), -1);
  EXPECT_EQ(m_io.FoundModule(0), "QUSB-0");
  EXPECT_EQ(m_io.FoundModule(1), "");
  EXPECT_EQ(m_io.FoundModule(2), "QUSB-1");
  EXPECT_EQ(m_io.LastSpeed(), 99);
  EXPECT_EQ(m_prompts.Titles(),
            (std::vector<std::string>{"   USB Initialising   ", "   USB Initialising   "}));

  // "USB Device 2" is address 1: no module there.
  m_io.BindChannel(0, 2, 1);
  EXPECT_EQ(m_io.ChannelAt(0).ModuleName, "");
  m_io.BindChannel(0, 2, 2);
  EXPECT_EQ(m_io.ChannelAt(0).ModuleName, "QUSB-1");
  // Kind 0 unbinds the channel, clearing both its module name and kind.
  m_io.BindChannel(0, 0, 2);
  EXPECT_EQ(m_io.ChannelAt(0).ModuleName, "");
  EXPECT_EQ(m_io.ChannelAt(0).Kind, 0);
}

TEST_F(HardwareTest, StartUpSetsEveryModuleUpAndLeavesItClosed) {
  // 0x60 is device 7, so it fills slot 6. The port directions are set during start-up, and the
  // module is closed afterwards.
  StartUp({{0x60, ControllerKind::None}});
  EXPECT_EQ(m_io.FoundModule(6), "QUSB-0");
  EXPECT_EQ(m_modules.PortDirection(0, 0), 0xFF);
  EXPECT_EQ(m_modules.PortDirection(0, 1), 0x00);
  EXPECT_EQ(m_modules.PortDirection(0, 2), 0x0F);
  EXPECT_EQ(m_modules.PortDirection(0, 3), 0xFF);
  EXPECT_FALSE(m_modules.IsOpen(0));
}

TEST_F(HardwareTest, SpeedTestOpensAndClosesTheModuleForEveryAccess) {
  m_modules.AddModule("QUSB-0", 0xE0, ControllerKind::None);
  m_prompts.Expect(teska::testing::ConnectedText("QUSB-0", 1));
  m_io.InitialiseUsb();
  // Set-up: one open and close; then 99 passes of 50 writes and 50 reads.
  EXPECT_EQ(m_modules.CountOf(Op::Open), 1u + 99u * 100u);
  EXPECT_EQ(m_modules.CountOf(Op::Close), m_modules.CountOf(Op::Open));
  EXPECT_EQ(m_modules.CountOf(Op::ReadPort), 1u + 99u * 50u);
}

// Offline, no operation touches the modules. A port read returns 0, and ReadDeviceInputs leaves
// the buffer as it was (p[3] stays 7).
TEST_F(HardwareTest, NoModuleRunsOfflineWithOneMessage) {
  m_prompts.Expect("Cannot find any USB modules\n\nTESKA will be run OFFLINE ");
  m_io.InitialiseUsb();
  EXPECT_EQ(m_io.Online(), 0);
  EXPECT_EQ(m_prompts.Titles(), (std::vector<std::string>{"   InitialiseUSB   "}));
  // Binding and every operation are now quiet no-ops.
  m_io.BindChannel(0, 2, 9);
  m_io.SetDeviceOutput(0, 1, 1);
  EXPECT_EQ(m_io.ReadDevicePort(0, 1), 0);
  hardware::DeviceInputs p{};
  p[3] = 7;
  m_io.ReadDeviceInputs(0, p);
  EXPECT_EQ(p[3], 7);
  EXPECT_TRUE(m_modules.Log().empty());
  EXPECT_TRUE(m_prompts.Done());
}

TEST(IoLayerStartUp, MissingLibraryRunsOfflineSilently) {
  teska::testing::ScriptedPrompts prompts;
  // With no module library at all, the layer goes offline without any prompt.
  hardware::IoLayer io({nullptr, &prompts, nullptr, nullptr, nullptr});
  io.InitialiseUsb();
  EXPECT_EQ(io.Online(), 0);
  EXPECT_TRUE(prompts.Shown().empty());
}

// Two start-ups: the first fails to open the module, the second fails writing the setting. Both
// end offline, and the module is left closed.
TEST_F(HardwareTest, ModuleThatCannotBeOpenedAtStartUpLeavesTheProgramOffline) {
  m_modules.AddModule("QUSB-0", 0xE0, ControllerKind::None);
  m_modules.FailNext(Op::Open);
  m_prompts.Expect("Cannot open device:QUSB-0" + kOffline);
  m_io.InitialiseUsb();
  EXPECT_EQ(m_io.Online(), 0);

  m_modules.FailNext(Op::WriteSetting);
  m_prompts.Expect("Cannot write WORDWIDE setting" + kOffline);
  m_io.InitialiseUsb();
  EXPECT_EQ(m_io.Online(), 0);
  EXPECT_FALSE(m_modules.IsOpen(0));
}

// The low nibble of an identity is ignored, hence the | 0x0F. Codes not in the table, such as 0xF0
// and 0x00, map to device 0.
TEST(IoLayerIdentity, CodesMapToDeviceNumbersAndBack) {
  const std::array<std::uint8_t, 8> codes = {0xE0, 0xD0, 0xB0, 0x70, 0xC0, 0xA0, 0x60, 0x90};
  for (int n = 1; n <= 8; ++n) {
    EXPECT_EQ(hardware::DeviceNumberOfIdentity(codes[static_cast<std::size_t>(n - 1)] | 0x0F), n);
    EXPECT_EQ(hardware::IdentityOfDeviceNumber(n), codes[static_cast<std::size_t>(n - 1)]);
  }
  EXPECT_EQ(hardware::DeviceNumberOfIdentity(0xF0), 0);
  EXPECT_EQ(hardware::DeviceNumberOfIdentity(0x00), 0);
}

// --- Port, register and line traffic --------------------------------------------------

TEST_F(HardwareTest, RegisterAccessesAndBankSelectUseTheirStrobes) {
  // A register read puts the register on port 3, sets port 2 to 5 then 1, and reads port 1.
  // SendRobotCommand writes the value before the register and has no leading W(2,0).
  StartCorvinAndOsprane();
  m_io.WriteRegister(1, 80, 46);
  EXPECT_EQ(TakeTraffic(), RegisterWrite(80, 46));
  m_io.ReadRegister(1, 39);
  EXPECT_EQ(TakeTraffic(), (Traffic{"W(3,39)", "W(2,5)", "W(2,1)", "R(1)"}));
  m_io.SelectOspraneBank(1);
  EXPECT_EQ(TakeTraffic(), kBankSelect);
  m_io.SendRobotCommand(1, 80, 2);
  EXPECT_EQ(TakeTraffic(), (Traffic{"W(0,2)", "W(2,0)", "W(3,80)", "W(2,4)", "W(2,0)"}));
}

TEST_F(HardwareTest, CorvinOutputLinesShareTheLatch) {
  StartCorvinAndOsprane();
  m_io.SetDeviceOutput(0, 3, 1);
  EXPECT_EQ(TakeTraffic(), (Traffic{"W(2,0)", "W(0,8)", "W(3,135)", "W(3,7)"}));
  m_io.SetDeviceOutput(0, 5, 1);
  EXPECT_EQ(TakeTraffic(), (Traffic{"W(2,0)", "W(0,40)", "W(3,135)", "W(3,7)"}));
  EXPECT_EQ(m_modules.Corvin(0)->OutputLatch(), 0x28);
  m_io.SetDeviceOutput(0, 3, 0);
  EXPECT_EQ(m_io.ChannelAt(0).OutputLatch, 0x20);
  EXPECT_EQ(m_modules.Corvin(0)->OutputLatch(), 0x20);

  // Binding the same device again keeps the latch; another device starts clean.
  m_io.BindChannel(0, 2, 0);
  EXPECT_EQ(m_io.ChannelAt(0).OutputLatch, 0x20);
  m_io.BindChannel(0, 3, 0);
  EXPECT_EQ(m_io.ChannelAt(0).OutputLatch, 0);
}

TEST_F(HardwareTest, OspraneOutputLineIsOneRegisterWriteAfterTheBankSelect) {
  StartCorvinAndOsprane();
  m_io.SetDeviceOutput(1, 2, 1);
  EXPECT_EQ(TakeTraffic(), Join({kBankSelect, RegisterWrite(81, 12)}));
  EXPECT_EQ(m_modules.Osprane(1)->OutputLines(), 0x04);
  m_io.SetDeviceOutput(1, 2, 0);
  EXPECT_EQ(TakeTraffic(), Join({kBankSelect, RegisterWrite(81, 28)}));
  EXPECT_EQ(m_modules.Osprane(1)->OutputLines(), 0x00);
}

TEST_F(HardwareTest, CorvinInputsCarryLinesAnalogChannelsAndTheLatch) {
  StartCorvinAndOsprane();
  auto& corvin = *m_modules.Corvin(0);
  corvin.SetInputs(0b1000'0101);
  corvin.SetAnalogInput(0, 17);
  corvin.SetAnalogInput(1, 200);
  corvin.SetPendantValue(7, 9);
  m_io.SetDeviceOutput(0, 1, 1);
  m_modules.ClearLog();

  hardware::DeviceInputs p{};
  m_io.ReadDeviceInputs(0, p);
  EXPECT_EQ((std::vector<std::int16_t>(p.begin(), p.begin() + 8)),
            (std::vector<std::int16_t>{1, 0, 1, 0, 0, 0, 0, 1}));
  EXPECT_EQ(p[16], 17);
  EXPECT_EQ(p[17], 200);
  EXPECT_EQ(p[19], 9);
  EXPECT_EQ(p[24], 2);
  EXPECT_EQ(m_io.ChannelAt(0).LastAnalog[1], 200);
  const Traffic t = TakeTraffic();
  const Traffic firstChannel = {"W(2,0)",   "W(0,102)", "W(3,6)",   "W(3,134)", "W(3,6)",
                                "W(3,135)", "W(0,2)",   "W(3,7)",   "W(2,1)",   "W(3,129)",
                                "R(1)",     "R(1)",     "W(3,128)", "R(1)",     "W(3,0)"};
  // The first 15 entries cover the first channel. The read ends with register 131, a port 1 read
  // and W(3,0).
  EXPECT_EQ(Traffic(t.begin(), t.begin() + 15), firstChannel);
  EXPECT_EQ(Traffic(t.end() - 3, t.end()), (Traffic{"W(3,131)", "R(1)", "W(3,0)"}));
  // Writing the latch during the read leaves the outputs as they were.
  EXPECT_EQ(corvin.OutputLatch(), 2);
}

TEST_F(HardwareTest, OspraneInputsScaleAnalogHighBytesBy255) {
  StartCorvinAndOsprane();
  auto& osprane = *m_modules.Osprane(1);
  osprane.SetInputLine(6, true);
  osprane.SetAnalogInput(0, 4000);
  osprane.SetAnalogInput(1, 254);
  m_io.SetDeviceOutput(1, 3, 1);
  m_modules.ClearLog();

  hardware::DeviceInputs p{};
  m_io.ReadDeviceInputs(1, p);
  EXPECT_EQ(p[6], 1);
  EXPECT_EQ(p[5], 0);
  EXPECT_EQ(p[16], 4000);
  EXPECT_EQ(p[17], 254);
  EXPECT_EQ(p[24], 8);
  const Traffic t = TakeTraffic();
  EXPECT_EQ(Traffic(t.begin(), t.begin() + 3), kBankSelect);
  EXPECT_EQ(Traffic(t.end() - 6, t.end()),
            (Traffic{"W(3,198)", "W(2,6)", "W(2,0)", "W(2,5)", "W(2,1)", "R(1)"}));
}

// Controller kind 3 pulses through registers 92 to 95. The count 300 goes in as 44 and 1 (300 =
// 256 + 44), then 5 and 0 follow. A write of 44 to register 81 comes last.
TEST_F(HardwareTest, PulsesFollowTheControllerTheChannelRecordNames) {
  StartCorvinAndOsprane();
  hardware::RobotStatus s{};
  s[hardware::status::kControllerKind] = 3;
  m_io.StoreRobotStatus(1, s);
  m_io.PulseDeviceOutput(1, 2, 300, 5);
  EXPECT_EQ(TakeTraffic(),
            Join({kBankSelect,
                  {"W(2,0)", "W(3,92)", "W(0,44)", "W(2,4)", "W(2,0)", "W(3,93)", "W(0,1)", "W(2,4)",
                   "W(2,0)", "W(3,94)", "W(0,5)", "W(2,4)", "W(2,0)", "W(3,95)", "W(0,0)", "W(2,4)"},
                  RegisterWrite(81, 44)}));
  EXPECT_EQ(m_modules.Osprane(1)->PulsesOnLine(2), 300);

  s[hardware::status::kControllerKind] = 2;
  m_io.StoreRobotStatus(0, s);
  m_io.PulseDeviceOutput(0, 4, 2, 0);
  EXPECT_EQ(m_pump.Pumped, 3);
  const Traffic one = {"W(2,0)", "W(0,16)", "W(3,135)", "W(3,7)",   "W(2,0)",
                       "W(2,0)", "W(2,0)",  "W(0,0)",   "W(3,135)", "W(3,7)"};
  EXPECT_EQ(TakeTraffic(), Join({one, one, one}));
  EXPECT_EQ(m_io.ChannelAt(0).OutputLatch, 0);

  // A channel whose record names no controller is not pulsed.
  m_io.BindChannel(2, 2, 0);
  m_io.PulseDeviceOutput(2, 1, 1, 1);
  EXPECT_TRUE(TakeTraffic().empty());
}

TEST_F(HardwareTest, DigitalGaugeIsClockedInOnItsReadLine) {
  StartCorvinAndOsprane();
  auto& corvin = *m_modules.Corvin(0);
  corvin.AttachGauge(3, 0xA123);
  // Other input lines, the gauge's Out line among them, do not leak into it.
  corvin.SetInputLine(5, true);
  // The 16-bit gauge value is sign-extended: 0xA123 − 65536 = −24285. The 24 periods of 19 entries
  // each give 456 traffic entries.
  const std::int32_t value = m_io.ReadGaugeValue(0, 3, 5);
  EXPECT_EQ(value, 0xA123 - 65536);
  EXPECT_EQ(value & 0xA000, 0xA000);
  EXPECT_EQ(value & 0xFFF, 0x123);
  const Traffic t = TakeTraffic();
  EXPECT_EQ(t.size(), 24u * 19u);
  const Traffic period = {"W(2,1)", "W(3,131)", "R(1)",     "W(2,0)", "W(0,0)", "W(3,135)", "W(3,7)",
                          "W(2,1)", "W(3,131)", "R(1)",     "W(3,0)", "W(2,0)", "W(0,8)",   "W(3,135)",
                          "W(3,7)", "W(2,1)",   "W(3,131)", "R(1)",   "W(3,0)"};
  EXPECT_EQ(Traffic(t.begin(), t.begin() + 19), period);

  EXPECT_EQ(m_io.ReadGaugeValue(1, 3, 5), 0);  // an Osprane has no gauge clocking
}

// --- Failures ---------------------------------------------------------------------------

TEST_F(HardwareTest, PortFailuresStopTheRunAndTakeTheProgramOffline) {
  // Each case builds its own modules, prompts, run and layer, and shares only the fixture's clock.
  // The message title names the routine that failed.
  struct Case {
    const char* Name;
    std::function<void(hardware::SimulatedUsbModules&, hardware::IoLayer&)> Act;
    std::string Text;
    std::string Title;
  };
  const std::vector<Case> cases = {
      {"write fails",
       [](auto& m, auto& io) {
         m.FailNext(Op::WritePort);
         io.SetDeviceOutput(0, 1, 1);
       },
       "Out failed", "Sub Out   Module_DLL_Fake"},
      {"read fails",
       [](auto& m, auto& io) {
         m.FailNext(Op::ReadPort);
         io.ReadDevicePort(0, 1);
       },
       "Inp failed", "Sub Inp   Module_DLL_Fake"},
      {"open fails on write",
       [](auto& m, auto& io) {
         m.FailNext(Op::Open);
         io.WriteDevicePort(0, 0, 1);
       },
       "Cannot open device:QUSB-0", "Sub Out   Module_DLL_Fake"},
      {"open fails on read",
       [](auto& m, auto& io) {
         m.FailNext(Op::Open);
         io.ReadDevicePort(0, 1);
       },
       "Cannot open device:  QUSB-0", "Sub Inp   Module_DLL_Fake"},
      {"unbound channel", [](auto&, auto& io) { io.WriteDevicePort(5, 0, 1); }, "Invalid device name",
       "Sub Out   Module_DLL_Fake"},
      {"bad address", [](auto&, auto& io) { io.BindChannel(4, 2, 8); }, "Device Address Error",
       "Sub Out   Module_DLL_Fake"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    teska::testing::ScriptedPrompts prompts;
    hardware::SimulatedUsbModules modules;
    modules.AddModule("QUSB-0", 0xE0, ControllerKind::Corvin);
    teska::testing::RecordingRun run;
    run.Running = true;
    // No machine and no pump, so only the module, prompt, clock and run services take part.
    hardware::IoLayer io({&modules, &prompts, &m_clock, nullptr, nullptr, &run, nullptr});
    prompts.Expect(teska::testing::ConnectedText("QUSB-0", 1, 99));
    io.InitialiseUsb();
    io.BindChannel(0, 2, 0);
    core::Workcell cell;
    io.AttachWorkcell(&cell);

    // The failure must end offline with the run ended once. Channel 0 must read connection 2, and
    // later operations must neither touch the modules nor show another message.
    prompts.Expect(c.Text + kOffline);
    c.Act(modules, io);
    EXPECT_EQ(prompts.Titles().back(), c.Title);
    EXPECT_EQ(io.Online(), 0);
    // The run was marked running, so EndExecution is counted exactly once.
    EXPECT_EQ(run.Ended, 1);
    EXPECT_EQ(io.ChannelAt(0).Record[hardware::status::kConnection], 2);
    // Nothing touches the modules any more, and no further message appears.
    modules.ClearLog();
    io.SetDeviceOutput(0, 2, 1);
    EXPECT_TRUE(modules.Log().empty());
    EXPECT_TRUE(prompts.Done());
  }
}
