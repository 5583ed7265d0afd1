#include "base/ProblemText.h"

#include "base/EscapedText.h"

namespace quenfrel::base {

namespace {

// The place and the path, each followed by ": ". Paths and places may hold
// bytes of a file (a name from a manifest or a folder): shown escaped, they
// can't drive the terminal.
std::string Where(const Problem& problem) {
    std::string text;
    for (const std::string* part : {&problem.place, &problem.path}) {
        if (!part->empty()) text += EscapedText(*part) + ": ";
    }
    return text;
}

// "at offset 582: " where the problem was found in a file's bytes.
std::string AtOffset(const Problem& problem) {
    return "at offset " + std::to_string(problem.offset.value_or(0)) + ": ";
}

}  // namespace

std::string ProblemText(const Problem& problem) {
    std::string text = Where(problem);
    switch (problem.step) {
        case Problem::Step::kRead:
            text += "cannot be read: ";
            break;
        case Problem::Step::kWrite:
            text += "cannot be written: ";
            break;
        case Problem::Step::kDecode:
            // The offset of bytes that are not what they should be is the heart of
            // the matter; that of a failed read or write only says how far it came.
            if (problem.offset) text += "invalid " + AtOffset(problem);
            break;
        case Problem::Step::kOpen:
        case Problem::Step::kEncode:
            break;
    }
    return text + EscapedText(problem.reason);
}

std::string WarningText(const Problem& warning) {
    return Where(warning) + (warning.offset ? "warning " + AtOffset(warning) : "warning: ") +
           EscapedText(warning.reason);
}

Problem WithPath(Problem problem, const std::string& path) {
    problem.path = path;
    return problem;
}

}  // namespace quenfrel::base
