// The shape every command of `quenfrel` has: it gets the arguments after its own
// name, writes its results to `out` and its messages to `err`, and returns the
// process's exit status.
#pragma once

#include <cstddef>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace quenfrel::cli {

using CommandEntry = int (*)(std::span<const std::string> args, std::ostream& out,
                             std::ostream& err);

// The program's name in its usage texts and messages: the name it is started by.
// On Windows the executable is "quenfrel-cli.exe" (cli/CMakeLists.txt tells why).
#ifdef _WIN32
inline constexpr std::string_view kProgramName = "quenfrel-cli";
#else
inline constexpr std::string_view kProgramName = "quenfrel";
#endif

// "quenfrel build: ", which starts every message of the command.
inline std::string CommandPrefix(std::string_view command) {
    return std::string(kProgramName) + " " + std::string(command) + ": ";
}

// Notes tell what was done that changes nothing visible: shown with --verbose,
// never failing --strict.
inline std::string NotePrefix() {
    return std::string(kProgramName) + ": note: ";
}

// The note of a command whose threads the system would not all start (a limit
// on processes): `work` went on with those there were.
inline std::string ThreadsNote(std::string_view work, std::size_t started, std::size_t asked) {
    const std::string those = started == 0
                                  ? "none of the " + std::to_string(asked) + " threads asked for"
                                  : "only " + std::to_string(started) + " of the " +
                                        std::to_string(asked) + " threads asked for";
    return NotePrefix() + "the system started " + those + "; " + std::string(work) +
           " went on with " +
           (started == 0   ? std::string("the program's own thread alone")
            : started == 1 ? std::string("that one")
                           : std::string("those")) +
           "\n";
}

inline constexpr int kExitOk = 0;
// Bad input, or a patch that could not be written; the message on stderr says which.
inline constexpr int kExitFailure = 2;

}  // namespace quenfrel::cli
