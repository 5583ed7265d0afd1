// A problem of the core as the command line tells it, its parts in one line:
// "walk.json:3:5: animation Walk (block 12): REASON", "walk/1.bmp: cannot be
// read: Input/output error".
#pragma once

#include <string>

#include "base/Problem.h"

namespace quenfrel::cli {

std::string ProblemText(const base::Problem& problem);

// The problem of a file read through a source that doesn't know its name.
base::Problem WithPath(base::Problem problem, const std::string& path);

}  // namespace quenfrel::cli
