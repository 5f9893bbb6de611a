/*
 * Compares two files of one kind by loading each into its own workcell, then lists the differences
 * grouped by section, as text or as a JSON document. Both loads share one set of prompts writing
 * to err, so refusing a file reports the last message shown. The exit code is 0 when the files are
 * the same and 1 when they differ, so scripts can test for change.
 */
#include "app/cli/Diff.h"

#include "app/cli/Json.h"
#include "cell/ProjectFiles.h"
#include "core/Workcell.h"
#include "session/DomainWindows.h"
#include "session/ProjectDiff.h"

namespace teska::cli {

int DiffFiles(const std::string& a, const std::string& b, const CommandOptions& options, std::ostream& out,
              std::ostream& err) {
  CliPrompts prompts(err);
  core::Workcell first({.prompts = &prompts}, session::DomainWindowFactory());
  core::Workcell second({.prompts = &prompts}, session::DomainWindowFactory());
  // The first file is read and checked before the second, and the first failure stops the command
  // with exit 3.
  for (const auto& [path, cell] : {std::pair{&a, &first}, std::pair{&b, &second}}) {
    const auto head = ReadFileHead(*path);
    if (!head || !cell::ProjectFiles(*cell).ReadFile(*path))
      return RefuseFile(prompts.LastShown("File " + *path + " not valid"), options, out);
  }
  const auto headA = ReadFileHead(a);
  const auto headB = ReadFileHead(b);
  // Files with different tags are refused even when both load.
  if (headA->Tag != headB->Tag)
    return RefuseFile(a + " and " + b + " are not files of one kind", options, out);

  const std::vector<session::Difference> differences = session::Differences(first, second);
  if (options.Json) {
    Json list = Json::Array();
    for (const session::Difference& d : differences) {
      Json item = Json::Object();
      item.Set("section", Json::String(d.Section));
      item.Set("kind", Json::String(d.Kind));
      item.Set("where", Json::String(d.Where));
      item.Set("a", Json::String(d.A));
      item.Set("b", Json::String(d.B));
      list.Add(std::move(item));
    }
    Json document = Json::Object();
    document.Set("same", Json::Bool(differences.empty()));
    document.Set("differences", std::move(list));
    document.Write(out);
  } else {
    std::string section;
    for (const session::Difference& d : differences) {
      // A section header is printed whenever the section changes from the previous difference, so
      // a section that appears again later gets a second header.
      if (d.Section != section) {
        section = d.Section;
        out << section << ":\n";
      }
      out << "  " << d.Kind << ' ' << d.Where << '\n';
      // An empty side prints no line, so a difference may show only its - line or only its + line.
      if (!d.A.empty()) out << "    - " << d.A << '\n';
      if (!d.B.empty()) out << "    + " << d.B << '\n';
    }
    if (differences.empty()) out << "The files are the same.\n";
  }
  return differences.empty() ? kExitDone : kExitFailed;
}

}  // namespace teska::cli
