// `quenfrel build`: writes animations of ".bmp" frames into one ".uop" patch.
#pragma once

#include <ostream>
#include <span>
#include <string>

namespace quenfrel::cli {

// `args` are the arguments after "build".
int RunBuild(std::span<const std::string> args, std::ostream& out, std::ostream& err);

// One line for the list of commands.
inline constexpr char kBuildSummary[] = "write animations of .bmp frames into a .uop patch";

}  // namespace quenfrel::cli
