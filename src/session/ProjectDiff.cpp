/*
 * Compares two workcells and returns their differences as Difference records holding a section, a
 * change ("added", "removed" or "changed"), a key, the text in a and the text in b. Devices and
 * sub-device wiring are compared as keyed items by slot number. Subroutines are matched by name,
 * and their lines are compared with a longest-common-subsequence line diff. Robot programs are
 * keyed by position label or line number, and CNC programs go through the same line diff by block.
 * Free device slots, sub-devices of kind 0 and subroutines not in use are skipped, and a program
 * is compared only when b holds a device of the same kind and name.
 */
#include "session/ProjectDiff.h"

#include <algorithm>
#include <map>

#include "cnc/CncProgramEditor.h"
#include "core/DeviceKinds.h"
#include "core/Workcell.h"
#include "language/SubroutineEditor.h"
#include "robots/RobotProgramEditor.h"

namespace teska::session {

namespace {

// Joins the robot line's kValueColumns values with single spaces; for example, values 10, 20, 0
// give "10 20 0".
std::string Values(const robots::RobotLine& line) {
  std::string text;
  for (std::size_t i = 0; i < robots::kValueColumns; ++i) {
    if (i > 0) text += ' ';
    text += std::to_string(line.values[i]);
  }
  return text;
}

// Splits on '\n' and drops one trailing '\r' from each line. A final newline adds no empty last
// line, and an empty text gives no lines, but "a\n\nb" keeps its empty middle line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::string DeviceText(const core::DeviceEntry& d) {
  return std::string(core::DeviceBaseName(d.Kind)) + " \"" + d.Name + "\" address " +
         std::to_string(d.Address);
}

// Each connection is written as device/line, so a change on any one connection marks the whole
// sub-device as changed.
std::string WiringText(const core::Workcell& cell, std::size_t s) {
  const core::SubDevice& sub = cell.SubDevices[s];
  std::string text = cell.SubDeviceName(static_cast<int>(s)) + ":";
  for (std::size_t k = 0; k < sub.ConnDevice.size(); ++k)
    text += " " + std::to_string(sub.ConnDevice[k]) + "/" + std::to_string(sub.ConnLine[k]);
  return text;
}

// Keyed items of two sides: added, removed and changed by key, in the order
// the keys first appear (a's, then b's new ones).
void KeyedDifferences(const std::string& section, const std::vector<std::pair<std::string, std::string>>& a,
                      const std::vector<std::pair<std::string, std::string>>& b,
                      std::vector<Difference>& out) {
  // The range constructor keeps only the first of duplicate keys, so each of a's duplicates is
  // compared against b's first entry with that key.
  std::map<std::string, std::string> inB(b.begin(), b.end());
  std::map<std::string, std::string> inA(a.begin(), a.end());
  for (const auto& [key, text] : a) {
    const auto it = inB.find(key);
    if (it == inB.end()) {
      out.push_back({section, "removed", key, text, ""});
    } else if (it->second != text) {
      out.push_back({section, "changed", key, text, it->second});
    }
  }
  for (const auto& [key, text] : b) {
    if (inA.find(key) == inA.end()) out.push_back({section, "added", key, "", text});
  }
}

// A slot outside the vector gives nullptr, so a device with a bad TableIndex yields no program
// lines instead of an out-of-range access.
const core::WindowModel* WindowOf(const std::vector<std::unique_ptr<core::WindowModel>>& windows, int slot) {
  if (slot < 0 || static_cast<std::size_t>(slot) >= windows.size()) return nullptr;
  return windows[static_cast<std::size_t>(slot)].get();
}

// The program lines of a device's window as the diff compares them.
std::vector<std::pair<std::string, std::string>> RobotPositions(const core::Workcell& cell,
                                                                const core::DeviceEntry& d) {
  std::vector<std::pair<std::string, std::string>> items;
  const auto* robot =
      dynamic_cast<const robots::RobotProgramEditor*>(WindowOf(cell.RobotWindows, d.TableIndex));
  // With no robot editor in that slot the list is empty, so each of the other side's positions
  // shows as added or removed.
  if (robot == nullptr) return items;
  for (int n = 1; n <= robot->LineCount(); ++n) {
    const robots::RobotLine& line = robot->Line(n);
    const bool named = !line.label.empty() && !std::all_of(line.label.begin(), line.label.end(),
                                                           [](char c) { return c >= '0' && c <= '9'; });
    items.emplace_back(named ? "position " + line.label : "line " + std::to_string(n), Values(line));
  }
  return items;
}

std::vector<std::string> CncBlocks(const core::Workcell& cell, const core::DeviceEntry& d) {
  const auto* cnc = dynamic_cast<const cnc::CncProgramEditor*>(WindowOf(cell.CncWindows, d.TableIndex));
  return cnc ? SplitLines(cnc->ExportText()) : std::vector<std::string>{};
}

std::vector<std::string> SubroutineLines(const core::Workcell& cell, std::size_t slot) {
  std::vector<std::string> lines;
  const auto* editor = dynamic_cast<const language::SubroutineEditor*>(
      slot < cell.SubroutineWindows.size() ? cell.SubroutineWindows[slot].get() : nullptr);
  if (editor == nullptr) return lines;
  const auto& all = editor->Lines();
  std::size_t count = all.size();
  // The empty row at the end is where the next statement goes.
  if (count > 0 && all[count - 1].Statement == 0 && all[count - 1].Label.empty()) --count;
  for (std::size_t i = 0; i < count; ++i) {
    std::string text = all[i].Text;
    // When the text is all spaces, find_last_not_of gives npos and npos + 1 wraps to 0, so the
    // whole text is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    // A labelled line reads "Label: text", so a change of label alone shows as a changed line.
    lines.push_back(all[i].Label.empty() ? text : all[i].Label + ": " + text);
  }
  return lines;
}

}  // namespace

std::vector<Difference> LineDifferences(const std::string& section, const std::string& unit,
                                        const std::vector<std::string>& a,
                                        const std::vector<std::string>& b) {
  // Longest common subsequence, then the runs between the common lines.
  const std::size_t n = a.size(), m = b.size();
  // lcs[i][j] is the length of the longest common subsequence of a[i..] and b[j..]. It is filled
  // from the end and needs (n+1)×(m+1) entries.
  std::vector<std::vector<std::uint32_t>> lcs(n + 1, std::vector<std::uint32_t>(m + 1, 0));
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m; j-- > 0;)
      lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
  }
  std::vector<Difference> out;
  std::size_t i = 0, j = 0;
  const auto flush = [&](std::size_t i0, std::size_t i1, std::size_t j0, std::size_t j1) {
    const std::size_t paired = std::min(i1 - i0, j1 - j0);
    for (std::size_t k = 0; k < paired; ++k)
      out.push_back({section, "changed", unit + " " + std::to_string(j0 + k + 1), a[i0 + k], b[j0 + k]});
    for (std::size_t k = i0 + paired; k < i1; ++k)
      out.push_back({section, "removed", unit + " " + std::to_string(k + 1), a[k], ""});
    for (std::size_t k = j0 + paired; k < j1; ++k)
      out.push_back({section, "added", unit + " " + std::to_string(k + 1), "", b[k]});
  };
  while (i < n || j < m) {
    const std::size_t i0 = i, j0 = j;
    // Steps past the side whose skipped line keeps the longer common subsequence; on a tie a's
    // line is skipped first.
    while (i < n && j < m && a[i] != b[j]) {
      if (lcs[i + 1][j] >= lcs[i][j + 1]) {
        ++i;
      } else {
        ++j;
      }
    }
    // When one side is used up, whatever remains of both sides is one differing run.
    if (i == n || j == m) {
      flush(i0, n, j0, m);
      break;
    }
    // a[i] == b[j]: the lines skipped before it on each side differ.
    if (i > i0 || j > j0) flush(i0, i, j0, j);
    // Steps past the common line; it produces no record.
    ++i;
    ++j;
  }
  return out;
}

std::vector<Difference> Differences(const core::Workcell& a, const core::Workcell& b) {
  std::vector<Difference> out;
  // The cell definition: its devices and the wiring of the peripherals.
  std::vector<std::pair<std::string, std::string>> da, db, wa, wb;
  // Keys are slot numbers, so a device moved to another slot shows as removed at one key and added
  // at another.
  for (std::size_t e = 0; e < a.Devices.size(); ++e)
    if (a.Devices[e].Kind != core::kind::kFree)
      da.emplace_back("device " + std::to_string(e + 1), DeviceText(a.Devices[e]));
  for (std::size_t e = 0; e < b.Devices.size(); ++e)
    if (b.Devices[e].Kind != core::kind::kFree)
      db.emplace_back("device " + std::to_string(e + 1), DeviceText(b.Devices[e]));
  KeyedDifferences("devices", da, db, out);
  for (std::size_t s = 0; s < a.SubDevices.size(); ++s)
    if (a.SubDevices[s].Kind != 0) wa.emplace_back("sub-device " + std::to_string(s + 1), WiringText(a, s));
  for (std::size_t s = 0; s < b.SubDevices.size(); ++s)
    if (b.SubDevices[s].Kind != 0) wb.emplace_back("sub-device " + std::to_string(s + 1), WiringText(b, s));
  KeyedDifferences("wiring", wa, wb, out);

  // The subroutines, matched by name.
  std::map<std::string, std::size_t> subsOfB;
  for (std::size_t s = 0; s < b.Subroutines.size(); ++s)
    if (b.Subroutines[s].InUse != 0) subsOfB[b.Subroutines[s].Name] = s;
  std::map<std::string, bool> seen;
  for (std::size_t s = 0; s < a.Subroutines.size(); ++s) {
    if (a.Subroutines[s].InUse == 0) continue;
    const std::string& name = a.Subroutines[s].Name;
    seen[name] = true;
    const auto it = subsOfB.find(name);
    const std::vector<std::string> linesA = SubroutineLines(a, s);
    const std::vector<std::string> linesB =
        it == subsOfB.end() ? std::vector<std::string>{} : SubroutineLines(b, it->second);
    if (it == subsOfB.end()) {
      // A subroutine missing from b gives a single "removed" record carrying its name, not one
      // record per line.
      out.push_back({"subroutines", "removed", name, name, ""});
      continue;
    }
    auto lines = LineDifferences("subroutine " + name, "line", linesA, linesB);
    out.insert(out.end(), lines.begin(), lines.end());
  }
  // The map is walked in key order, so added subroutines are listed by name, not by slot.
  for (const auto& [name, slot] : subsOfB)
    if (!seen.count(name)) out.push_back({"subroutines", "added", name, "", name});

  // The devices' programs, for the devices both hold by name and kind.
  for (const core::DeviceEntry& d : a.Devices) {
    if (d.Kind == core::kind::kFree) continue;
    // The first device in b with the same kind and name is the one compared; its address and slot
    // may differ.
    const auto other = std::find_if(b.Devices.begin(), b.Devices.end(), [&](const core::DeviceEntry& e) {
      return e.Kind == d.Kind && e.Name == d.Name;
    });
    if (other == b.Devices.end()) continue;
    const core::DeviceFamily family = core::FamilyOf(d.Kind);
    // Only robot and CNC families have programs compared; other families add nothing here.
    if (family == core::DeviceFamily::Robot) {
      KeyedDifferences("robot " + d.Name, RobotPositions(a, d), RobotPositions(b, *other), out);
    } else if (family == core::DeviceFamily::Cnc) {
      auto blocks = LineDifferences("cnc " + d.Name, "block", CncBlocks(a, d), CncBlocks(b, *other));
      out.insert(out.end(), blocks.begin(), blocks.end());
    }
  }
  return out;
}

}  // namespace teska::session
