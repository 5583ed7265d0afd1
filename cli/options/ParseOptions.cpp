/*
 * Turns a command's arguments into options and operands by its table, stopping at the first
 * mistake. ParseOptions looks for a help request first, then walks the arguments once: each is an
 * operand, the "--" that ends the options, or an option that Find resolves and ValueError checks.
 * What passes is stored and then shown to the caller's check, so the check runs in command-line
 * order and sees only values the table allows. What may be missing altogether is tested after the
 * walk.
 */
#include "cli/options/ParseOptions.h"

#include <vector>

#include "base/NumberParsing.h"
#include "cli/Command.h"
#include "cli/options/NearestName.h"

namespace quenfrel::cli::options {

namespace {

constexpr std::string_view kEnd = "--";

bool IsHelp(std::string_view arg) {
    return arg == "-h" || arg == "--help";
}

// A lone "-" is too short to be an option and so counts as an operand.
bool LooksLikeOption(std::string_view arg) {
    return arg.size() > 1 && arg.front() == '-';
}

const Option* Find(const CommandSyntax& syntax, std::string_view typed) {
    for (const Option& option : syntax.options) {
        // These rows exist only for the help text. Without the skip, IsOptionName would take a
        // value that happens to read like a placeholder, such as FRAME, for an option's name.
        if (option.kind == OptionKind::Operand || option.kind == OptionKind::EndOfOptions) continue;
        if (option.Named(typed)) return &option;
    }
    return nullptr;
}

std::vector<std::string_view> KnownNames(const CommandSyntax& syntax) {
    std::vector<std::string_view> names;
    for (const Option& option : syntax.options) {
        if (option.kind == OptionKind::Operand || option.kind == OptionKind::EndOfOptions) continue;
        for (std::string_view name : {option.name, option.shortName, option.alias})
            if (!name.empty()) names.push_back(name);
    }
    // Handled outside the table, but still worth suggesting for a typo such as "--hlep".
    names.push_back("--help");
    return names;
}

// An option's name where its value should be is taken for a forgotten value.
bool IsOptionName(const CommandSyntax& syntax, std::string_view arg) {
    // Only a whole, exact name counts, so a value that merely starts with a dash, such as -5,
    // still reaches the option and is judged by its bounds.
    return arg == kEnd || IsHelp(arg) || Find(syntax, arg) != nullptr;
}

std::string Joined(std::span<const std::string_view> names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Three names read "a, b or c", two read "a or b".
        if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
        text += names[i];
    }
    return text;
}

// The words of each shared mistake.
std::string NeedsValue(std::string_view typed, const Option& option) {
    return std::string(typed) + " needs a value (" + std::string(option.value) + ")";
}

std::string GivenTwice(std::string_view typed, std::string_view value, const Option& option,
                       std::string_view first) {
    return std::string(typed) + " " + std::string(value) + ": the " + std::string(option.noun) +
           " is already given (" + std::string(option.name) + " " + std::string(first) + ")";
}

std::string Refused(std::string_view typed, std::string_view value, const Option& option) {
    std::string text = std::string(typed) + " " + std::string(value) + ": the " +
                       std::string(option.noun) + " is ";
    if (option.kind == OptionKind::Number)
        return text + std::to_string(option.min) + " to " + std::to_string(option.max);
    return text + Joined(option.choices) + DidYouMean(value, option.choices);
}

std::string ValueError(std::string_view typed, std::string_view value, const Option& option) {
    if (option.kind == OptionKind::Number) {
        std::string reason;
        // The parser's own reason is dropped: text that is no number and a number out of bounds
        // both get the message that states the range.
        const std::optional<std::int32_t> number = base::ParseInt32(value, reason);
        if (!number || *number < option.min || *number > option.max)
            return Refused(typed, value, option);
    } else if (option.kind == OptionKind::Choice) {
        for (std::string_view choice : option.choices)
            if (choice == value) return {};
        return Refused(typed, value, option);
    }
    return {};
}

}  // namespace

bool ParsedOptions::Given(std::string_view name) const {
    // Values are stored under the name in the table, so ask with that name; a short name or alias
    // finds nothing, even when the user typed it.
    return values.contains(name);
}

std::optional<std::string_view> ParsedOptions::Value(std::string_view name) const {
    const auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
}

std::int32_t ParsedOptions::Number(std::string_view name, std::int32_t fallback) const {
    const std::optional<std::string_view> value = Value(name);
    if (!value) return fallback;
    std::string reason;
    // ValueError has already parsed the value of a Number option, so the fallback here serves only
    // a value stored by another kind of option.
    return base::ParseInt32(*value, reason).value_or(fallback);
}

ParsedOptions ParseOptions(const CommandSyntax& syntax, std::span<const std::string> args,
                           const OccurrenceCheck& check) {
    ParsedOptions parsed;
    // A pass of its own, so that help wins over mistakes that stand before it: "--bogus --help"
    // shows the help, not an error. After "--" the same words are plain operands.
    for (const std::string& arg : args) {
        if (arg == kEnd) break;
        if (IsHelp(arg)) {
            parsed.help = true;
            return parsed;
        }
    }
    const auto checked = [&](const Occurrence& occurrence) {
        // The argument is already stored in `parsed` when the check runs; a text it returns
        // becomes the error and ends the parsing.
        if (check) parsed.error = check(occurrence);
        return parsed.ok();
    };
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (optionsEnded || !LooksLikeOption(arg)) {
            const std::string noun(syntax.operandNoun);
            if (syntax.operands == Operands::None) {
                parsed.error = "takes no " + noun + "; \"" + std::string(arg) + "\" is one";
                return parsed;
            }
            if (syntax.operands == Operands::One && !parsed.operands.empty()) {
                parsed.error = "takes one " + noun + "; \"" + std::string(arg) + "\" is a second";
                return parsed;
            }
            parsed.operands.push_back(arg);
            if (!checked({nullptr, arg})) return parsed;
            continue;
        }
        if (arg == kEnd) {
            optionsEnded = true;
            continue;
        }
        // --name=value is --name value.
        std::string_view typed = arg;
        std::optional<std::string_view> joinedValue;
        // Only names with two dashes are split, and at the first '=', so "--name=a=b" has the
        // value "a=b". "-o=x" is looked up whole.
        if (const std::size_t equals = arg.find('=');
            arg.starts_with("--") && equals != std::string_view::npos) {
            typed = arg.substr(0, equals);
            joinedValue = arg.substr(equals + 1);
        }
        const Option* option = Find(syntax, typed);
        if (!option) {
            const std::vector<std::string_view> known = KnownNames(syntax);
            parsed.error =
                "unknown option \"" + std::string(typed) + "\"" + DidYouMean(typed, known);
            return parsed;
        }
        std::string_view value;
        if (!option->TakesValue()) {
            if (joinedValue) {
                parsed.error = std::string(typed) + " takes no value";
                return parsed;
            }
        } else if (joinedValue) {
            value = *joinedValue;
        } else if (i + 1 < args.size() && !IsOptionName(syntax, args[i + 1])) {
            // Advancing i consumes the value, which the loop would otherwise read again as an
            // argument of its own.
            value = args[++i];
        }
        if (option->TakesValue()) {
            // One test covers several cases: nothing follows the option, another option's name
            // follows it, "--name=" has nothing after the sign, or the argument is an empty
            // string.
            if (value.empty()) {
                parsed.error = NeedsValue(typed, *option);
                return parsed;
            }
            // Looked up by the table's name, so a short name and a long one for the same option
            // count as given twice. Flags don't come here and may be repeated.
            if (const auto first = parsed.Value(option->name); first && !option->repeats) {
                parsed.error = GivenTwice(typed, value, *option, *first);
                return parsed;
            }
            parsed.error = ValueError(typed, value, *option);
            if (!parsed.ok()) return parsed;
        }
        // A flag is stored with an empty value, which is enough for Given. An option that repeats
        // keeps only its last value here; the earlier ones reach the command through its check
        // alone.
        parsed.values[option->name] = value;
        if (!checked({option, value})) return parsed;
    }
    if (syntax.operands == Operands::One && parsed.operands.empty()) {
        parsed.error = "no " + std::string(syntax.operandNoun) + " given";
        return parsed;
    }
    // Can only be judged once all arguments are read, as options may come in any order and after
    // operands.
    for (const Option& option : syntax.options) {
        if (option.required && !parsed.Given(option.name)) {
            parsed.error = "no " + std::string(option.noun) + " given (" +
                           std::string(option.name) + " " + std::string(option.value) + ")";
            return parsed;
        }
    }
    return parsed;
}

void TellUsageError(std::string_view command, std::string_view error, std::ostream& err) {
    err << CommandPrefix(command) << error << "; run '" << kProgramName << " " << command
        << " --help' for usage\n";
}

}  // namespace quenfrel::cli::options
