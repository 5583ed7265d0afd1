// A failure as the core reports it: what was being done, the file it concerns,
// the byte of it where there is one, and why. The core never puts these into a
// sentence; the command line and the window do, each in its own words, so that
// no text is ever cut apart to find its parts.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace quenfrel::base {

struct Problem {
    // What failed.
    enum class Step {
        kOpen,    // the file could not be opened (missing, a folder, no access)
        kRead,    // it opened, and reading it failed part-way
        kDecode,  // its bytes are not what they should be, or too large to hold
        kEncode,  // what was read could not be made into what was asked
        kWrite,   // writing it failed
    };

    Problem() = default;
    Problem(Step failed, std::string file, std::string why,
            std::optional<std::uint64_t> at = std::nullopt)
        : step(failed), path(std::move(file)), offset(at), reason(std::move(why)) {}

    Step step = Step::kRead;
    std::string path;  // the file, in UTF-8; empty when the problem concerns none
    // Where a project names what failed ("walk.json:3:5: animation Walk (block
    // 12)"), when the path alone does not say it; empty otherwise.
    std::string place;
    std::optional<std::uint64_t> offset;  // the byte of the file, where there is one
    std::string reason;                   // why: "Input/output error", "the file is empty"

    bool operator==(const Problem&) const = default;
};

// A Problem thrown where it can't be returned: from a ByteSource's Read, or
// out of the threads of a build. what() is the reason alone.
class ProblemError : public std::runtime_error {
public:
    explicit ProblemError(Problem problem)
        : std::runtime_error(problem.reason), problem_(std::move(problem)) {}
    const Problem& problem() const { return problem_; }

private:
    Problem problem_;
};

}  // namespace quenfrel::base
