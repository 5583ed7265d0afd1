// A problem of the core in words, its parts in one line, as the command line
// and the editor page tell it:
// "walk.json:3:5: animation Walk (block 12): REASON", "walk/1.bmp: cannot be
// read: Input/output error".
#pragma once

#include <string>

#include "base/Problem.h"

namespace quenfrel::base {

std::string ProblemText(const Problem& problem);

// The problem of a file read through a source that doesn't know its name.
Problem WithPath(Problem problem, const std::string& path);

}  // namespace quenfrel::base
