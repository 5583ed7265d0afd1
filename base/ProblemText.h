// A problem of the core told in one line, as the command line, the editor page
// and the window show it: "walk.json:3:5: animation Walk (block 12): REASON",
// "walk/1.bmp: cannot be read: Input/output error", "walk.uop: invalid at offset
// 582: expected ...".
#pragma once

#include <string>

#include "base/Problem.h"

namespace quenfrel::base {

std::string ProblemText(const Problem& problem);

// Something a file holds that is allowed but suspect, found at a byte of it:
// "walk.uop: warning at offset 562: REASON".
std::string WarningText(const Problem& warning);

// The problem of a file read through a source that doesn't know its name.
Problem WithPath(Problem problem, const std::string& path);

}  // namespace quenfrel::base
