// Runs `quenfrel build` in-process and keeps what it said.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cli/BuildCommand.h"

namespace quenfrel::test {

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
