// The demonstration cell, built headless: described on the console, or saved
// as the project file shipped with the program.
#pragma once

#include <iosfwd>
#include <string>

namespace teska::core {
class Workcell;
}

namespace teska::cli {

// Devices, wiring and a Main program of the demonstration cell.
void BuildDemoCell(core::Workcell& cell);
int RunDemo(std::ostream& out);
int SaveDemo(const std::string& path, std::ostream& out);
// Reads a project or device file and lists what it holds.
int DescribeFile(const std::string& path, std::ostream& out);

}  // namespace teska::cli
