// `quenfrel inspect`: reads a ".uop" patch back, checks it, and tells what it holds.
#pragma once

#include <ostream>
#include <span>
#include <string>

#include "cli/options/CommandSyntax.h"

namespace quenfrel::cli {

// `args` are the arguments after "inspect". Returns 0 for a valid patch, 1 for an
// invalid one, 2 for bad usage or a file that can't be read.
int RunInspect(std::span<const std::string> args, std::ostream& out, std::ostream& err);

inline constexpr char kInspectSummary[] = "check a .uop patch and tell what it holds";

// Its option table and the texts of its --help.
const options::CommandSyntax& InspectSyntax();

}  // namespace quenfrel::cli
