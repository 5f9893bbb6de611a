// Paths as the program's files hold them: "\" separators from files written on
// other systems, and names matched without case when the exact name is missing.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace teska::core {

// "C:\Parts\mill.ncm" -> "C:/Parts/mill.ncm" on this platform.
std::string ToNativeSeparators(std::string_view path);
// The last component of a path written with either separator.
std::string FileNamePart(std::string_view path);
// The path itself when it exists, else a file of the same folder whose name
// equals it without regard to case; nullopt when neither exists.
std::optional<std::filesystem::path> FindFileIgnoringCase(const std::filesystem::path& path);

}  // namespace teska::core
