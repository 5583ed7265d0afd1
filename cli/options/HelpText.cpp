/*
 * Builds the text of --help from a command's syntax: the usage forms, the description, one block
 * for each option, then the notes and examples when there are any. HelpText assembles the parts in
 * that order and leaves each option to AppendOption, which aligns the help lines to one column and
 * gets the names from LeftColumn. No width is measured or wrapped here; lines break only where the
 * texts carry a '\n'.
 */
#include <string>
#include <string_view>

#include "cli/Command.h"
#include "cli/options/CommandSyntax.h"

namespace quenfrel::cli::options {

namespace {

// Not part of any command's table, so HelpText adds it after the listed options. ParseOptions
// matches the same two spellings by itself, so a change here needs one there.
constexpr Option kHelp = Flag("--help", "shows this text").Short("-h");

// "  -q, --quiet", "  --threads N", "  --quantize, --quantise", "  FRAME".
std::string LeftColumn(const Option& option) {
    std::string left = "  ";
    if (!option.shortName.empty()) left.append(option.shortName).append(", ");
    left.append(option.name);
    if (!option.alias.empty()) left.append(", ").append(option.alias);
    if (!option.value.empty()) left.append(" ").append(option.value);
    return left;
}

// The left column, then the help lines from `column` on; a left column too
// wide for the gap stands on a line of its own.
void AppendOption(std::string& text, const Option& option, std::size_t column) {
    const std::string left = LeftColumn(option);
    text += left;
    // The extra 1 keeps at least one space before the help. With column 20, "  --threads N" (13
    // characters) gets 7 spaces, while "  --quantize, --quantise" (24) sends its help to the next
    // line.
    if (left.size() + 1 <= column) {
        text.append(column - left.size(), ' ');
    } else {
        text.append("\n").append(column, ' ');
    }
    std::string_view help = option.help;
    for (std::size_t end; (end = help.find('\n')) != std::string_view::npos;) {
        text.append(help.substr(0, end)).append("\n").append(column, ' ');
        help.remove_prefix(end + 1);
    }
    text.append(help).append("\n");
    if (!option.wordAlias.empty()) {
        text.append(column, ' ').append("also spelt with ").append(option.wordAlias);
        text.append(" for ").append(option.word).append(" in each name\n");
    }
}

}  // namespace

std::string HelpText(const CommandSyntax& syntax) {
    const std::string command = std::string(kProgramName) + " " + std::string(syntax.command);
    const std::string usage = "Usage: ";
    std::string text;
    for (std::size_t i = 0; i < syntax.forms.size(); ++i) {
        text += i == 0 ? usage : std::string(usage.size(), ' ');
        text += command + " ";
        // Lines a continued form up under its first argument: "Usage: " is 7 wide, "quenfrel
        // extract" 16, and the space after it 1, so 24 spaces.
        const std::string under(usage.size() + command.size() + 1, ' ');
        std::string_view form = syntax.forms[i];
        for (std::size_t end; (end = form.find('\n')) != std::string_view::npos;) {
            text.append(form.substr(0, end)).append("\n").append(under);
            form.remove_prefix(end + 1);
        }
        text.append(form).append("\n");
    }
    text.append("\n").append(syntax.description).append("\n\n");
    for (const Option& option : syntax.options) AppendOption(text, option, syntax.helpColumn);
    AppendOption(text, kHelp, syntax.helpColumn);
    if (!syntax.notes.empty()) text.append("\n").append(syntax.notes).append("\n");
    if (!syntax.examples.empty()) {
        text.append("\nExamples:\n");
        for (std::string_view example : syntax.examples)
            text.append("  ").append(command).append(" ").append(example).append("\n");
    }
    return text;
}

}  // namespace quenfrel::cli::options
