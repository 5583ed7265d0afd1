/*
 * Finds the editor's HTML page on disk, prints its path and file URL, and opens it in the browser
 * on request. RunEditor parses its arguments against the same syntax table that EditorSyntax gives
 * out, then takes the first candidate from EditorPagePlaces that is a regular file. Results go to
 * out, problems to err.
 */
#include "cli/commands/EditorCommand.h"

#include <array>
#include <string_view>
#include <system_error>

#include "base/Utf8Path.h"
#include "cli/Command.h"
#include "cli/commands/PreviewCommand.h"
#include "cli/options/ParseOptions.h"
#include "cli/system/Files.h"

namespace quenfrel::cli {

namespace {

constexpr char kPageName[] = "quenfrel-editor.html";

constexpr std::array kOptions{
    options::Flag("--open", "opens the page in the system's browser as well"),
};
constexpr std::array<std::string_view, 1> kForms{"[--open]"};
constexpr std::array<std::string_view, 1> kExamples{"--open"};
constexpr options::CommandSyntax kSyntax{
    .command = "editor",
    .options = kOptions,
    .forms = kForms,
    .description = R"(Tells where the editor page is: one HTML file that edits animations, their
frames and centers in a browser and writes the same patches as `build`, with
nothing to install and no network. Copy it anywhere, or put it on any static
web host.)",
    .notes = "",
    .examples = kExamples,
    .operands = options::Operands::None,
    .operandNoun = "file",
};

}  // namespace

std::vector<std::filesystem::path> EditorPagePlaces(const std::filesystem::path& executable) {
    std::vector<std::filesystem::path> places;
    // With an empty path, both places would become relative to the working directory.
    if (!executable.empty()) {
        const std::filesystem::path folder = executable.parent_path();
        places.push_back(folder / kPageName);
        // For /opt/q/bin/quenfrel this gives /opt/q/share/quenfrel/quenfrel-editor.html.
        places.push_back(folder.parent_path() / "share" / "quenfrel" / kPageName);
    }
#ifdef QUENFREL_EDITOR_BUILT_PAGE
    // Comes last, so a page beside the program or under share wins over the path fixed at compile
    // time.
    places.push_back(base::PathFromUtf8(QUENFREL_EDITOR_BUILT_PAGE));
#endif
    return places;
}

const options::CommandSyntax& EditorSyntax() {
    return kSyntax;
}

int RunEditor(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    const std::string prefix = CommandPrefix("editor");
    const options::ParsedOptions parsed = options::ParseOptions(kSyntax, args);
    if (parsed.help) {
        out << options::HelpText(kSyntax);
        return kExitOk;
    }
    if (!parsed.ok()) {
        options::TellUsageError("editor", parsed.error, err);
        return kExitFailure;
    }
    const bool open = parsed.Given("--open");
    std::filesystem::path page;
    for (const std::filesystem::path& place : EditorPagePlaces(platform::ExecutablePath())) {
        std::error_code error;
        // The error_code overload reports a place that can't be examined as no regular file
        // instead of throwing, so the search goes on to the next one.
        if (std::filesystem::is_regular_file(place, error)) {
            page = std::filesystem::weakly_canonical(place, error);
            break;
        }
    }
    if (page.empty()) {
        err << prefix << "the editor page (" << kPageName
            << ") is neither beside the program nor in ../share/quenfrel/; build it with "
               "emscripten installed (cmake -DQUENFREL_EDITOR=ON)\n";
        return kExitFailure;
    }
    // Told before the browser is tried, so the user still has the path and URL when opening fails.
    out << "the editor page: " << base::Utf8FromPath(page) << '\n'
        << "open " << FileUrl(page) << '\n';
    if (!open) return kExitOk;
    platform::SystemError error;
    if (!platform::OpenWithSystem(page, error)) {
        err << prefix << "cannot open it in a browser: " << platform::Describe(error) << '\n';
        return kExitFailure;
    }
    out << "opened it in the system's browser\n";
    return kExitOk;
}

}  // namespace quenfrel::cli
