// The shape every command of `quenfrel` has: it gets the arguments after its own
// name, writes its results to `out` and its messages to `err`, and returns the
// process's exit status.
#pragma once

#include <ostream>
#include <span>
#include <string>

namespace quenfrel::cli {

using CommandEntry = int (*)(std::span<const std::string> args, std::ostream& out,
                             std::ostream& err);

inline constexpr int kExitOk = 0;
// Bad input, or a patch that could not be written; the message on stderr says which.
inline constexpr int kExitFailure = 2;

}  // namespace quenfrel::cli
