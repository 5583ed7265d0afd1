// The command-line tool (`quenfrel`; `quenfrel-cli` on Windows). Picks the command named by the
// first argument and hands it the rest.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/Command.h"
#include "cli/commands/CommandList.h"
#include "cli/options/NearestName.h"
#include "cli/system/Console.h"
#include "cli/system/OutputFileSink.h"

namespace {

using quenfrel::cli::Command;
using quenfrel::cli::Commands;

void PrintUsage(std::ostream& out) {
    const std::string_view program = quenfrel::cli::kProgramName;
    out << "Usage: " << program
        << " COMMAND [ARGUMENTS...]\n\n"
           "Makes .uop animation patches from .bmp and .png frames, and reads them "
           "back.\n\nCommands:\n";
    constexpr std::size_t kNameColumn = 10;
    for (const Command& command : Commands()) {
        const std::size_t gap =
            command.name.size() < kNameColumn ? kNameColumn - command.name.size() : 1;
        out << "  " << command.name << std::string(gap, ' ') << command.summary << '\n';
    }
    out << "\nRun '" << program << " COMMAND --help' for what a command takes.\n";
}

int Dispatch(std::span<const std::string> args) {
    if (args.empty()) {
        PrintUsage(std::cerr);
        return quenfrel::cli::kExitFailure;
    }
    const std::string_view name = args.front();
    if (name == "--help" || name == "-h" || name == "help") {
        PrintUsage(std::cout);
        return quenfrel::cli::kExitOk;
    }
    if (name == "--version") {
        std::cout << quenfrel::cli::kProgramName << ' ' << QUENFREL_VERSION << '\n';
        return quenfrel::cli::kExitOk;
    }
    for (const Command& command : Commands()) {
        if (command.name == name) return command.run(args.subspan(1), std::cout, std::cerr);
    }
    std::vector<std::string_view> names = {"--help", "--version"};
    for (const Command& command : Commands()) names.push_back(command.name);
    const std::string_view program = quenfrel::cli::kProgramName;
    std::cerr << program << ": unknown command \"" << name << "\""
              << quenfrel::cli::options::DidYouMean(name, names) << "; run '" << program
              << " --help' for the list\n";
    return quenfrel::cli::kExitFailure;
}

// The command and what it was given, for a message that can say no more.
std::string Invocation(std::span<const std::string> args) {
    std::string text(quenfrel::cli::kProgramName);
    if (!args.empty()) text += " " + args.front();
    return text;
}

std::string Inputs(std::span<const std::string> args) {
    std::string inputs;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i].empty() || args[i].front() == '-') continue;
        inputs += (inputs.empty() ? "" : ", ") + args[i];
    }
    return inputs;
}

// Whatever a command did, its report must have reached standard output: a
// full disk or a closed pipe behind it is a failure, not a success.
int FinishOutput(int status, std::span<const std::string> args) {
    errno = 0;
    std::cout.flush();
    bool lost = !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout);
    const int flushError = errno;
    // Nothing is left to write once the flush succeeded, so a standard output
    // that was never open is no loss.
    errno = 0;
    if (std::fclose(stdout) != 0 && errno != EBADF) lost = true;
    const int error = flushError != 0 ? flushError : errno;
    if (!lost) return status;
    std::cerr << Invocation(args) << ": cannot write to standard output"
              << (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) << '\n';
    return quenfrel::cli::kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
    quenfrel::cli::RemoveTemporaryFileOnInterrupt();
    quenfrel::cli::platform::UseUtf8Console();
    // Into a file or a pipe, a command's report is held until the end, so that a
    // write that fails is seen by the last flush, with its cause.
    static char reportBuffer[1 << 16];
    if (!quenfrel::cli::platform::IsTerminal(stdout))
        std::setvbuf(stdout, reportBuffer, _IOFBF, sizeof reportBuffer);
    // Every command takes its arguments, file names among them, as UTF-8.
    const std::vector<std::string> args = quenfrel::cli::platform::Arguments(argc, argv);
    int status = quenfrel::cli::kExitFailure;
    try {
        status = Dispatch(args);
    } catch (const std::bad_alloc&) {
        // The commands name what was too large where they know it; this is the
        // last word for any other allocation that failed.
        const std::string inputs = Inputs(args);
        std::cerr << Invocation(args) << ": not enough memory"
                  << (inputs.empty() ? std::string() : " for " + inputs)
                  << "; the input is larger than this system can hold\n";
        status = quenfrel::cli::kExitFailure;
    } catch (const std::system_error& error) {
        // Threads the system would not start are done without; this is the last
        // word for any other failure of the system's threads.
        std::cerr << Invocation(args)
                  << ": the system failed the program's threads: " << error.what() << '\n';
        status = quenfrel::cli::kExitFailure;
    }
    return FinishOutput(status, args);
}
