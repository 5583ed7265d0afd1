// One line of a command's option table: what the option is called, what value
// it takes and within which bounds, and its lines in the usage. Parsing, the
// usage errors and the option list of --help all come from these lines.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace quenfrel::cli::options {

enum class OptionKind {
    Flag,          // no value: --gif
    Text,          // any text that is not empty: -o DIR
    Number,        // a whole number from min to max: --threads N
    Choice,        // one of a few names: --canvas BOX
    Operand,       // a usage line only: FRAME, FILE.uop
    EndOfOptions,  // a usage line only: "--", whose text differs by command
};

struct Option {
    OptionKind kind = OptionKind::Flag;
    std::string_view name;       // "--threads"; an operand's placeholder
    std::string_view value;      // "N", "DIR"; empty for a flag
    std::string_view noun;       // for messages, without "the": "number of threads"
    std::string_view help;       // its lines in the usage, '\n' between them
    std::string_view shortName;  // "-q"
    std::string_view alias;      // another spelling: "--quantise"
    // Another spelling of a word within its values, which the value's reader
    // takes: "centre" for "center". --help tells it.
    std::string_view word;
    std::string_view wordAlias;
    std::int32_t min = 0;
    std::int32_t max = 0;
    std::span<const std::string_view> choices;
    bool repeats = false;   // each occurrence stands on its own: --anim
    bool required = false;  // the command can't run without it

    constexpr Option Short(std::string_view name_) const {
        Option copy = *this;
        copy.shortName = name_;
        return copy;
    }
    constexpr Option Alias(std::string_view name_) const {
        Option copy = *this;
        copy.alias = name_;
        return copy;
    }
    constexpr Option WordAlias(std::string_view alias_, std::string_view word_) const {
        Option copy = *this;
        copy.wordAlias = alias_;
        copy.word = word_;
        return copy;
    }
    constexpr Option Repeats() const {
        Option copy = *this;
        copy.repeats = true;
        return copy;
    }
    constexpr Option Required() const {
        Option copy = *this;
        copy.required = true;
        return copy;
    }
    constexpr bool TakesValue() const {
        return kind == OptionKind::Text || kind == OptionKind::Number || kind == OptionKind::Choice;
    }
    constexpr bool Named(std::string_view arg) const {
        return !arg.empty() && (arg == name || arg == shortName || arg == alias);
    }
};

constexpr Option Flag(std::string_view name, std::string_view help) {
    Option option;
    option.name = name;
    option.help = help;
    return option;
}

// `noun` names the value in messages: "no output file given (-o OUT.uop)".
constexpr Option Text(std::string_view name, std::string_view value, std::string_view noun,
                      std::string_view help) {
    Option option = Flag(name, help);
    option.kind = OptionKind::Text;
    option.value = value;
    option.noun = noun;
    return option;
}

// `noun` names the number in messages: "--fps 0: the number of frames a second
// is 1 to 50".
constexpr Option Number(std::string_view name, std::string_view value, std::int32_t min,
                        std::int32_t max, std::string_view noun, std::string_view help) {
    Option option = Text(name, value, noun, help);
    option.kind = OptionKind::Number;
    option.min = min;
    option.max = max;
    return option;
}

constexpr Option Choice(std::string_view name, std::string_view value,
                        std::span<const std::string_view> choices, std::string_view noun,
                        std::string_view help) {
    Option option = Text(name, value, noun, help);
    option.kind = OptionKind::Choice;
    option.choices = choices;
    return option;
}

constexpr Option Operand(std::string_view placeholder, std::string_view help) {
    Option option = Flag(placeholder, help);
    option.kind = OptionKind::Operand;
    return option;
}

constexpr Option EndOfOptions(std::string_view help) {
    Option option = Flag("--", help);
    option.kind = OptionKind::EndOfOptions;
    return option;
}

}  // namespace quenfrel::cli::options
