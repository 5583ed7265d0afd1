// Runs a command line with bash in a folder, as a user's shell runs it, and
// keeps its exit status and what it printed on each stream. POSIX systems only.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace quenfrel::test {

struct Ran {
    int status = -1;  // the exit status; 128 + N when signal N ended it
    std::string out;
    std::string err;
};

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// `text` as one word of a shell's command line.
inline std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs `command` with bash in `folder`, where "$Q" is `executable`. The
// command's own redirections of stdout come first; what is left goes to files
// of the folder.
inline Ran RunInShell(const std::filesystem::path& folder, const std::string& executable,
                      const std::string& command) {
    const std::string script = "cd " + ShellQuoted(folder.string()) +
                               " && Q=" + ShellQuoted(executable) + " && { " + command + "; }";
    const std::string line = "bash -c " + ShellQuoted(script) + " > " +
                             ShellQuoted((folder / "stdout.txt").string()) + " 2> " +
                             ShellQuoted((folder / "stderr.txt").string());
    Ran ran;
    const int raw = std::system(line.c_str());
    ran.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    ran.out = ReadText(folder / "stdout.txt");
    ran.err = ReadText(folder / "stderr.txt");
    return ran;
}

}  // namespace quenfrel::test
