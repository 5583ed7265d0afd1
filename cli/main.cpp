// The command-line tool (`quenfrel`; `quenfrel-cli` on Windows). Picks the command named by the
// first argument and hands it the rest.
#include <array>
#include <iostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Command.h"
#include "cli/build/BuildCommand.h"
#include "cli/patchfile/ExtractCommand.h"
#include "cli/patchfile/InspectCommand.h"
#include "cli/patchfile/PreviewCommand.h"
#include "cli/system/OutputFileSink.h"
#include "cli/system/Platform.h"

namespace {

using quenfrel::cli::CommandEntry;

struct Command {
    std::string_view name;
    std::string_view summary;
    CommandEntry run;
};

// Every command, in the order the usage lists them. A new command is one more line.
constexpr std::array kCommands{
    Command{"build", quenfrel::cli::kBuildSummary, quenfrel::cli::RunBuild},
    Command{"inspect", quenfrel::cli::kInspectSummary, quenfrel::cli::RunInspect},
    Command{"extract", quenfrel::cli::kExtractSummary, quenfrel::cli::RunExtract},
    Command{"preview", quenfrel::cli::kPreviewSummary, quenfrel::cli::RunPreview},
};

void PrintUsage(std::ostream& out) {
    const std::string_view program = quenfrel::cli::kProgramName;
    out << "Usage: " << program
        << " COMMAND [ARGUMENTS...]\n\n"
           "Makes .uop animation patches from .bmp frames, and reads them back.\n\nCommands:\n";
    constexpr std::size_t kNameColumn = 10;
    for (const Command& command : kCommands) {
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
    for (const Command& command : kCommands) {
        if (command.name == name) return command.run(args.subspan(1), std::cout, std::cerr);
    }
    const std::string_view program = quenfrel::cli::kProgramName;
    std::cerr << program << ": unknown command \"" << name << "\"; run '" << program
              << " --help' for the list\n";
    return quenfrel::cli::kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
    quenfrel::cli::RemoveTemporaryFileOnInterrupt();
    quenfrel::cli::platform::UseUtf8Console();
    // Every command takes its arguments, file names among them, as UTF-8.
    const std::vector<std::string> args = quenfrel::cli::platform::Arguments(argc, argv);
    return Dispatch(args);
}
