// Runs a command of `quenfrel` in-process, as main() would with the same
// arguments, and keeps its exit status and what it printed on each stream.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cli/Command.h"

namespace quenfrel::test {

// What starts every message of `quenfrel build`: "quenfrel build: " (on Windows
// the program's own name, "quenfrel-cli").
inline const std::string kBuildPrefix = cli::CommandPrefix("build");

struct CommandOutcome {
    int status = -1;
    std::string out;
    std::string err;
};

inline CommandOutcome RunCommand(cli::CommandEntry command, const std::vector<std::string>& args) {
    std::ostringstream out, err;
    CommandOutcome outcome;
    outcome.status = command(args, out, err);
    outcome.out = out.str();
    outcome.err = err.str();
    return outcome;
}

}  // namespace quenfrel::test
