// Runs `quenfrel build` in-process and keeps what it said.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/build/BuildCommand.h"

namespace quenfrel::test {

// What starts every message of the command: "quenfrel build: " (on Windows the
// program's own name, "quenfrel-cli").
inline const std::string kBuildPrefix = cli::CommandPrefix("build");

struct BuildOutcome {
    int status = -1;
    std::string out;
    std::string err;
};

inline BuildOutcome RunBuildCommand(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    BuildOutcome outcome;
    outcome.status = cli::RunBuild(args, out, err);
    outcome.out = out.str();
    outcome.err = err.str();
    return outcome;
}

}  // namespace quenfrel::test
