/*
 * Provides what a session needs to start CNC programs without the desktop. CncStartHooks compiles
 * a window's program and appends the result to the program file. It also finds an existing
 * compiled copy through the cache words in the file header and checks that a lathe's copy still
 * fits the tools, then hands the file and offset to the slot's window control. CncWindows keeps
 * one shared control per slot whose window is loaded, drops it when the window goes, and ticks the
 * controls that their view does not drive. HeadlessCncPrompts records which prompts were opened.
 */
#include "session/CncWindows.h"

#include <array>
#include <fstream>

#include "cell/ProjectFiles.h"
#include "cnc/CncProgramEditor.h"
#include "cnc/LatheCompiler.h"
#include "cnc/MillCompiler.h"
#include "core/DeviceKinds.h"
#include "core/IniFile.h"
#include "core/MachineDriver.h"
#include "core/Paths.h"
#include "core/Prompts.h"
#include "core/Workcell.h"

namespace teska::session {

namespace {

// Tag, version word, then the two cache words of the program section.
constexpr std::streamoff kCacheWord1 = 5;
constexpr std::streamoff kCacheWord2 = 9;
// A change to the cnc module's positions fails to compile here rather than making SendProgram read
// the wrong header bytes.
static_assert(kCacheWord1 == cnc::kCacheWord1Position && kCacheWord2 == cnc::kCacheWord2Position);

// The compiler's messages as message boxes.
class PromptMessages final : public cnc::MillMessageSink {
 public:
  // With no prompts, messages are dropped and Retry answers false, which acts as Cancel.
  explicit PromptMessages(core::Prompts* prompts) : m_prompts(prompts) {}
  void Message(std::string_view text) override {
    if (m_prompts) m_prompts->Message(text, "TESKA");
  }
  bool Retry(std::string_view text) override {
    return m_prompts && m_prompts->MessageBox(text, "TESKA", core::MsgButtons::RetryCancel,
                                              core::MsgIcon::Exclamation) == core::Answer::Retry;
  }

 private:
  core::Prompts* m_prompts;
};

}  // namespace

// --- Prompts ---------------------------------------------------------------------

void HeadlessCncPrompts::Show(cnc::CncPromptKind prompt, int device, const cnc::CncPromptText& text) {
  // The set is keyed by prompt and device, so a prompt shown again while it is still open is not
  // recorded twice. After Close it is recorded again.
  if (m_open.insert({prompt, device}).second) m_opened.push_back({prompt, device, text.Caption});
}

void HeadlessCncPrompts::Close(cnc::CncPromptKind prompt, int device) { m_open.erase({prompt, device}); }

// --- Start hooks -------------------------------------------------------------------

CncStartHooks::CncStartHooks(core::Workcell& cell, std::function<cnc::CncWindowControl*(int)> controlOf)
    : m_cell(cell), m_controlOf(std::move(controlOf)) {
  // The lambda captures this, so the default Compile stays bound to this hooks object.
  Compile = [this](int cncSlot, bool draw, const std::filesystem::path& file, std::uint64_t& offset) {
    return CompileProgram(cncSlot, draw, file, offset);
  };
}

bool CncStartHooks::CompileProgram(int cncSlot, bool draw, const std::filesystem::path& file,
                                   std::uint64_t& offset) {
  const auto slot = static_cast<std::size_t>(cncSlot);
  core::Prompts* prompts = m_cell.Services().prompts;
  // An empty or out-of-range slot fails without any message.
  if (cncSlot < 0 || slot >= m_cell.CncWindows.size() || !m_cell.CncWindows[slot]) return false;
  const auto* window = dynamic_cast<const cnc::CncProgramEditor*>(m_cell.CncWindows[slot].get());
  if (window == nullptr) return false;
  PromptMessages messages(prompts);
  if (window->IsLathe()) {
    // The lathe needs its machine record to read the tool calibration, so a slot without one
    // fails.
    if (slot >= m_cell.CncMachines.size()) return false;
    cnc::LatheCompileSetup setup;
    // The tool homes the lathe holds now: the copy is valid while they stay.
    if (core::MachineDriver* driver = m_cell.Services().driver)
      driver->ReadLatheCalib(m_cell.CncMachines[slot].EntryIndex, setup.Calibration);
    // A last spindle entry of 0 shows the start-up tables were never built. The setup then keeps
    // the compiler's own tables, as for the mill below.
    if (m_cell.LatheSpindle.back() != 0) {
      setup.Feed = m_cell.LatheFeed;
      setup.Spindle = m_cell.LatheSpindle;
    }
    setup.Messages = &messages;
    setup.Progress = Progress;
    const cnc::LatheCompileResult result = cnc::CompileLathe(window->Program(), setup);
    std::string error;
    if (!result.Ok) {
      // Nothing of an earlier compile may be sent for the program as it is now.
      if (!cnc::DropLatheCompiled(file, error) && prompts) prompts->Message("Error Writing to file", "TESKA");
      return false;
    }
    // On success, offset comes back with the position of the new copy. On failure, any partial
    // copy is dropped so it cannot be sent later.
    if (!cnc::WriteLatheCompiled(file, result.Bytes, result.Checksum, offset, error)) {
      if (prompts) prompts->Message("Error Writing to file", "TESKA");
      cnc::DropLatheCompiled(file, error);
      return false;
    }
    return true;
  }
  cnc::MillCompileSetup setup;
  // The mode picks which of the two cached copies, run or draw, is compiled.
  setup.Mode = draw ? cnc::MillCompileMode::Draw : cnc::MillCompileMode::Run;
  // The tables built at start-up; a cell that never started up keeps the
  // compiler's own copies of them.
  if (m_cell.MillSpindle.back() != 0) {
    setup.Feed = m_cell.MillFeed;
    setup.Spindle = m_cell.MillSpindle;
  }
  if (const core::IniFile* ini = m_cell.Services().ini) setup.FontFolder = ini->Path().parent_path();
  setup.TextSource = TextSource;
  setup.Messages = &messages;
  setup.Progress = Progress;
  const cnc::MillCompileResult result = cnc::CompileMill(window->Program(), setup);
  if (!result.Ok) return false;
  std::string error;
  const auto mode = draw ? cnc::MillCompileMode::Draw : cnc::MillCompileMode::Run;
  // The bytes are appended for the given mode, and offset comes back with where they start.
  // SendProgram streams from that offset.
  if (!cnc::AppendCompiled(file, result.Bytes, mode, !result.DoNotCache, offset, error)) {
    if (prompts) prompts->Message("Error accessing " + file.string(), "TESKA");
    return false;
  }
  return true;
}

bool CncStartHooks::SaveProgram(cnc::CncProgramEditor& window) {
  return cell::ProjectFiles(m_cell).SaveDeviceFile(window, false);
}

void CncStartHooks::OpenSimulation(int cncSlot, bool lathe) {
  if (Simulation) {
    Simulation(cncSlot, lathe);
  } else {
    // Without a handler, the request is only queued in SimulationsAsked for the caller to act on.
    SimulationsAsked.push_back(cncSlot);
  }
}

void CncStartHooks::ShowControlPanel(int cncSlot) {
  if (ControlPanel) {
    ControlPanel(cncSlot);
  } else {
    // Without a handler, the request is only queued in ControlPanelsAsked.
    ControlPanelsAsked.push_back(cncSlot);
  }
}

// A lathe's cached copy is sent only while the lathe's tools are where they
// were when it was compiled, and only when it is whole: it starts with the
// start byte and the file ends with its end byte.
bool CncStartHooks::LatheCopyFits(std::fstream& file, const core::DeviceRecord& record, std::uint32_t offset,
                                  std::int32_t checksum) {
  core::MachineDriver* driver = m_cell.Services().driver;
  if (driver == nullptr) return false;
  core::LatheRecord calibration;
  driver->ReadLatheCalib(record.EntryIndex, calibration);
  // The checksum passed in is header word 2. A copy compiled for other tool positions is refused.
  if (cnc::LatheCalibrationChecksum(calibration) != checksum) return false;
  // Clears the end-of-file or fail state left by the header read, so the seeks below take effect.
  file.clear();
  file.seekg(0, std::ios::end);
  const std::streamoff length = file.tellg();
  // There must be at least two bytes from offset to the end. For example, offset 100 needs a
  // length of at least 102, so the start and end bytes are separate.
  if (length <= static_cast<std::streamoff>(offset) + 1) return false;
  file.seekg(static_cast<std::streamoff>(offset));
  const int first = file.get();
  file.seekg(length - 1);
  const int last = file.get();
  // A failed read turns the stream false, so a short or broken file is refused even if the stored
  // bytes happen to compare.
  return file && first == cnc::lathecode::kStart && last == cnc::lathecode::kEnd;
}

// The compiled program is found in the program file through its cache word
// (run or draw), compiled and appended first when the word is 0, and streamed
// from there by the window's control.
bool CncStartHooks::SendProgram(int cncSlot, bool draw) {
  const auto slot = static_cast<std::size_t>(cncSlot);
  if (cncSlot < 0 || slot >= m_cell.CncMachines.size()) return false;
  const core::DeviceRecord& record = m_cell.CncMachines[slot];
  cnc::CncWindowControl* control = m_controlOf(cncSlot);
  if (control == nullptr || record.FileName.empty()) return false;
  // The stored name is matched against the disk ignoring case. A file that is not found fails with
  // no message.
  const auto found = core::FindFileIgnoringCase(core::ToNativeSeparators(record.FileName));
  if (!found) return false;
  const std::filesystem::path path = *found;
  core::Prompts* prompts = m_cell.Services().prompts;
  const auto fail = [&](const std::string& text, const char* title) {
    if (prompts) prompts->Message(text, title);
    return false;
  };

  std::uint32_t offset = 0;
  {
    // The stream lives only inside this block and is closed before Compile appends to the same
    // file and before the control opens it.
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    if (!file) return fail("Error accessing " + record.FileName, "TESKA");
    std::array<char, 13> head{};
    file.read(head.data(), head.size());
    // Fewer than 5 bytes cannot even hold the tag and the version.
    if (file.gcount() < 5) return fail("File " + record.FileName + " not valid", "Sendcmp");
    std::string tag;
    for (std::size_t i = 0; i < 3; ++i) tag.push_back(static_cast<char>(std::toupper(head[i])));
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(head[i]); };
    // The version is little-endian. For example, bytes 0x05 and 0x01 give 0x0105.
    const auto version = static_cast<std::int16_t>(byte(3) | (byte(4) << 8));
    if (tag != core::ProgramFileTag(record.Kind) ||
        (version != core::kFileVersion && version != core::kOldFileVersion)) {
      return fail("File " + record.FileName + " not valid", "Sendcmp");
    }
    // All 13 header bytes are needed to read both cache words.
    if (file.gcount() < static_cast<std::streamsize>(head.size()))
      return fail("File " + record.FileName + " not valid", "Sendcmp");
    const bool lathe = record.Kind == core::kind::kQuarnLathe;
    const auto word = [&](std::size_t at) {
      // The top byte is widened before its 24-bit shift, so a high byte of 0x80 or more cannot
      // overflow an int.
      return static_cast<std::uint32_t>(byte(at) | (byte(at + 1) << 8) | (byte(at + 2) << 16) |
                                        (static_cast<std::uint32_t>(byte(at + 3)) << 24));
    };
    // The lathe has no drawing copy; its word 2 holds the sum of the tool
    // offsets its copy was compiled for.
    offset = word(draw && !lathe ? kCacheWord2 : kCacheWord1);
    // A lathe copy that no longer fits its tools, or is not whole, counts as missing and is
    // compiled again.
    if (lathe && offset != 0 &&
        !LatheCopyFits(file, record, offset, static_cast<std::int32_t>(word(kCacheWord2))))
      offset = 0;
  }
  if (offset == 0) {
    std::uint64_t at = 0;
    // Without a Compile hook, or after a failed compile, the send fails. Messages, if any, come
    // from the compile itself.
    if (!Compile || !Compile(cncSlot, draw, path, at)) return false;
    offset = static_cast<std::uint32_t>(at);
  }
  if (!control->BeginTransfer(path, offset)) return fail("Error accessing " + record.FileName, "TESKA");
  return true;
}

// --- Controls -------------------------------------------------------------------------

std::shared_ptr<cnc::CncWindowControl> CncWindows::Shared(int cncSlot) {
  // A slot gets a control only while its machine's Free is 0 and its window exists and is loaded.
  const auto slot = static_cast<std::size_t>(cncSlot);
  const core::WindowModel* window = nullptr;
  if (cncSlot >= 0 && slot < m_cell.CncWindows.size() && slot < m_cell.CncMachines.size() &&
      m_cell.CncMachines[slot].Free == 0 && m_cell.CncWindows[slot] && m_cell.CncWindows[slot]->Loaded()) {
    window = m_cell.CncWindows[slot].get();
  }
  auto it = m_controls.find(cncSlot);
  if (window == nullptr) {
    // Once the window is gone, the slot's control is forgotten. Holders of the shared pointer keep
    // theirs alive.
    if (it != m_controls.end()) m_controls.erase(it);
    return nullptr;
  }
  // A different window object in the slot, such as a reloaded one, gets a fresh control instead of
  // the old window's.
  if (it == m_controls.end() || it->second.Window != window) {
    Entry entry{window, std::make_shared<cnc::CncWindowControl>(m_cell, cncSlot, m_services)};
    it = m_controls.insert_or_assign(cncSlot, std::move(entry)).first;
  }
  return it->second.Control;
}

void CncWindows::Tick() {
  // Controls of windows that are gone go first, with their transfers.
  for (auto it = m_controls.begin(); it != m_controls.end();) {
    const int slot = it->first;
    // The iterator is advanced before the call, so removing this slot's entry cannot invalidate
    // it.
    ++it;
    Control(slot);
  }
  for (std::size_t slot = 0; slot < m_cell.CncMachines.size(); ++slot) {
    cnc::CncWindowControl* control = Control(static_cast<int>(slot));
    // Controls whose view drives them are not ticked here.
    if (control && !control->DrivenByView) control->TickIfDue();
  }
}

}  // namespace teska::session
