// Recognition of a drawing or plot file by its content: the first 1024 bytes
// are searched, without regard to case, for the signature of each format in
// turn. A signature counts only as a word of its own (not inside a longer
// word or number) and outside comments (";" to the line end, Gerber's
// "G04 ... *"). When several formats match, the one the user chose in the
// file dialog's filter wins; otherwise the order decides.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "import/ImportPipeline.h"

namespace teska::imports {

enum class Format { Dxf, Hpgl, NcDrill, Ascii, Gerber };

// How the report and the command line name a format: "DXF", "HPGL",
// "NC drill", "ASCII", "Gerber".
std::string_view FormatName(Format format);
// The format of a command-line word: ascii, hpgl, dxf, gerber, drill.
std::optional<Format> FormatOfWord(std::string_view word);
// The bytes recognition looks at.
inline constexpr std::size_t kRecognitionBytes = 1024;

// The format of a file starting with head (only its first 1024 bytes are
// used), as the given machine can import it; nullopt: "Unknown format".
// chosen: the file dialog's filter, the tie-break.
std::optional<Format> Recognise(std::string_view head, Machine machine,
                                std::optional<Format> chosen = std::nullopt);

}  // namespace teska::imports
