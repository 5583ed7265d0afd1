#include "base/ProblemText.h"

namespace quenfrel::base {

std::string ProblemText(const Problem& problem) {
    std::string text;
    for (const std::string* part : {&problem.place, &problem.path}) {
        if (!part->empty()) text += *part + ": ";
    }
    switch (problem.step) {
        case Problem::Step::kRead:
            text += "cannot be read: ";
            break;
        case Problem::Step::kWrite:
            text += "cannot be written: ";
            break;
        case Problem::Step::kOpen:
        case Problem::Step::kDecode:
        case Problem::Step::kEncode:
            break;
    }
    return text + problem.reason;
}

Problem WithPath(Problem problem, const std::string& path) {
    problem.path = path;
    return problem;
}

}  // namespace quenfrel::base
