#include "cli/commands/ProblemText.h"

#include "model/EscapedText.h"

namespace quenfrel::cli {

std::string ProblemText(const base::Problem& problem) {
    std::string text;
    for (const std::string* part : {&problem.place, &problem.path}) {
        // Paths and reasons may hold bytes of a file (a name from a manifest or
        // a folder, a picture's header): shown escaped, they can't drive the terminal.
        if (!part->empty()) text += EscapedText(*part) + ": ";
    }
    switch (problem.step) {
        case base::Problem::Step::kRead:
            text += "cannot be read: ";
            break;
        case base::Problem::Step::kWrite:
            text += "cannot be written: ";
            break;
        case base::Problem::Step::kOpen:
        case base::Problem::Step::kDecode:
        case base::Problem::Step::kEncode:
            break;
    }
    return text + EscapedText(problem.reason);
}

base::Problem WithPath(base::Problem problem, const std::string& path) {
    problem.path = path;
    return problem;
}

}  // namespace quenfrel::cli
