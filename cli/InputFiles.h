// Checks on a file the build reads before reading it, so that a mistyped name
// is reported at once and plainly.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/BuildArguments.h"

namespace quenfrel::cli {

// Why the file can't be read, or nothing when it can. `kind` names what the
// file should be, for a folder in its place ("a .bmp file", "a manifest").
// `path` is UTF-8.
std::string ProblemReadingFile(const std::string& path, std::string_view kind);

// The first problem with the frames' files, in project order, as a message that
// starts with the frame's place and path: with `checkFiles`, a file that can't
// be read ("PATH: no such file"); with an `output`, a frame file that is the
// output ("-o OUT: is also a frame file (PATH)"), which writing the patch would
// lose. Empty when there is none. The files are checked on a few threads, since
// a project may name thousands.
std::string FirstFrameFileProblem(const std::vector<AnimationArgument>& animations, bool checkFiles,
                                  const std::string& output);

}  // namespace quenfrel::cli
