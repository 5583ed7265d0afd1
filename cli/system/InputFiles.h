// Checks on a file the build reads before reading it, so that a mistyped name
// is reported at once and plainly.
#pragma once

#include <string>
#include <string_view>

namespace quenfrel::cli {

// Why the file can't be read, or nothing when it can. `kind` names what the
// file should be, for a folder in its place ("a .bmp file", "a manifest").
// `path` is UTF-8.
std::string ProblemReadingFile(const std::string& path, std::string_view kind);

}  // namespace quenfrel::cli
