// The shape every command of `quenfrel` has: it gets the arguments after its own
// name, writes its results to `out` and its messages to `err`, and returns the
// process's exit status.
#pragma once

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

inline constexpr int kExitOk = 0;
// Bad input, or a patch that could not be written; the message on stderr says which.
inline constexpr int kExitFailure = 2;

}  // namespace quenfrel::cli
