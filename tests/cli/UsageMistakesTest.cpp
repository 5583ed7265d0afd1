// The mistakes every command can meet, made in every command from its own
// option table: each gets the same words and the same hint everywhere.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/commands/CommandList.h"
#include "tests/support/CommandRunner.h"

namespace quenfrel::cli {
namespace {

using options::Option;
using options::OptionKind;
using test::CommandOutcome;
using test::RunCommand;

// A value each option takes.
std::string GoodValue(const Option& option, int which) {
    if (option.kind == OptionKind::Number) return std::to_string(option.min + which);
    // Callers pass 0 and 1, so a choice option that may be given once needs at least two choices.
    if (option.kind == OptionKind::Choice) return std::string(option.choices[which]);
    return which == 0 ? "a" : "b";
}

// One command line holding a single mistake, and the words it must be answered with.
struct Mistake {
    std::vector<std::string> args;
    std::string says;  // without the command's name and the hint
};

// Derives from an option's table entry the mistakes that can be made with it, so a new option is
// covered without a new test case. The order is a misspelt name, a missing value, a second value
// and a number just outside the range.
std::vector<Mistake> MistakesOf(const Option& option) {
    const std::string name(option.name);
    const std::string noun(option.noun);
    std::vector<Mistake> mistakes;
    if (option.kind == OptionKind::Operand || option.kind == OptionKind::EndOfOptions)
        return mistakes;
    // Long enough that a letter left out is still near: "--thread".
    if (name.size() > 4) {
        // Names of up to four characters, such as "-o", are passed over by the length test above.
        const std::string typo = name.substr(0, name.size() - 1);
        mistakes.push_back(
            {{typo}, "unknown option \"" + typo + "\" (did you mean \"" + name + "\"?)"});
    }
    // An option without a value can only be misspelt here, so the rest doesn't apply.
    if (!option.TakesValue()) return mistakes;
    mistakes.push_back({{name}, name + " needs a value (" + std::string(option.value) + ")"});
    if (!option.repeats) {
        // Two different values show which one is refused and which stands: for a range from 1,
        // "--threads 2: the number of threads is already given (--threads 1)".
        const std::string first = GoodValue(option, 0);
        const std::string second = GoodValue(option, 1);
        mistakes.push_back({{name, first, name, second},
                            name + " " + second + ": the " + noun + " is already given (" + name +
                                " " + first + ")"});
    }
    if (option.kind == OptionKind::Number) {
        const std::string range = std::to_string(option.min) + " to " + std::to_string(option.max);
        // Widened to 64 bits before the step outward, so a limit at the end of the 32-bit range
        // doesn't overflow. For 1 to 64 this tries 0 and 65.
        for (const std::int64_t outside :
             {std::int64_t{option.min} - 1, std::int64_t{option.max} + 1}) {
            const std::string value = std::to_string(outside);
            mistakes.push_back(
                {{name, value}, name + " " + value + ": the " + noun + " is " + range});
        }
    }
    return mistakes;
}

TEST(UsageMistakes, OneWordingInEveryCommand) {
    for (const Command& command : Commands()) {
        std::size_t checked = 0;
        const std::string prefix = CommandPrefix(command.name);
        const std::string hint = "; run '" + std::string(kProgramName) + " " +
                                 std::string(command.name) + " --help' for usage\n";
        for (const Option& option : command.syntax().options) {
            for (const Mistake& mistake : MistakesOf(option)) {
                // Nothing else is on the command line, so the mistake must be told ahead of any
                // required argument that is missing too: "--threads 0" is answered about its
                // number, not about the absent -o.
                const CommandOutcome run = RunCommand(command.run, mistake.args);
                EXPECT_EQ(run.status, kExitFailure) << command.name << " " << mistake.args[0];
                // The whole text is compared, so a second message or a missing hint fails as well.
                EXPECT_EQ(run.err, prefix + mistake.says + hint);
                EXPECT_EQ(run.out, "");
                ++checked;
            }
        }
        // Without this count, a command whose table gave no mistakes would pass with nothing
        // tested.
        EXPECT_GT(checked, 0u) << command.name;
        // An option no command has, near none of them.
        const CommandOutcome unknown = RunCommand(command.run, {"--frobnicate"});
        // No suggestion stands between the words and the hint, since no name is close enough.
        EXPECT_EQ(unknown.err, prefix + "unknown option \"--frobnicate\"" + hint);
    }
}

TEST(UsageMistakes, HelpListsEveryOptionOfTheTable) {
    for (const Command& command : Commands()) {
        const CommandOutcome help = RunCommand(command.run, {"--help"});
        EXPECT_EQ(help.status, kExitOk);
        // Help goes to the ordinary output and is exactly the text made from the option table.
        EXPECT_EQ(help.out, options::HelpText(command.syntax()));
        for (const Option& option : command.syntax().options) {
            // Rebuilds the start of an option's line, such as "  -q, --quiet". The newline put
            // before it in the search ties it to a line's start, so a mention inside another
            // option's description doesn't count.
            const std::string left =
                "  " + (option.shortName.empty() ? "" : std::string(option.shortName) + ", ") +
                std::string(option.name);
            EXPECT_NE(help.out.find("\n" + left), std::string::npos) << command.name << " " << left;
            // Every other spelling the command takes is shown.
            if (!option.alias.empty()) {
                EXPECT_NE(help.out.find("\n" + left + ", " + std::string(option.alias)),
                          std::string::npos)
                    << command.name << " " << option.alias;
            }
            if (!option.wordAlias.empty()) {
                // A value word with a second spelling must be shown together with the word it
                // stands for.
                EXPECT_NE(help.out.find("also spelt with " + std::string(option.wordAlias) +
                                        " for " + std::string(option.word)),
                          std::string::npos)
                    << command.name << " " << option.wordAlias;
            }
        }
        // The first example must directly follow the heading and call this very command.
        EXPECT_NE(help.out.find("\nExamples:\n  " + std::string(kProgramName) + " " +
                                std::string(command.name) + " "),
                  std::string::npos)
            << command.name;
    }
}

}  // namespace
}  // namespace quenfrel::cli
