/*
 * Holds the table that ties each command's name to its summary, entry function and syntax
 * function, and hands it out as a read-only view. The table is built at compile time.
 */
#include "cli/commands/CommandList.h"

#include <array>

#include "cli/commands/BuildArguments.h"
#include "cli/commands/BuildCommand.h"
#include "cli/commands/EditorCommand.h"
#include "cli/commands/ExtractCommand.h"
#include "cli/commands/InspectCommand.h"
#include "cli/commands/PreviewCommand.h"
#include "cli/commands/UnpackCommand.h"

namespace quenfrel::cli {

namespace {

// A new command is one more line.
constexpr std::array kCommands{
    Command{"build", kBuildSummary, RunBuild, BuildSyntax},
    Command{"inspect", kInspectSummary, RunInspect, InspectSyntax},
    Command{"extract", kExtractSummary, RunExtract, ExtractSyntax},
    Command{"preview", kPreviewSummary, RunPreview, PreviewSyntax},
    Command{"unpack", kUnpackSummary, RunUnpack, UnpackSyntax},
    Command{"editor", kEditorSummary, RunEditor, EditorSyntax},
};

}  // namespace

std::span<const Command> Commands() {
    // The span owns nothing; it stays valid because kCommands has static storage and lasts as long
    // as the program.
    return kCommands;
}

}  // namespace quenfrel::cli
