// What a command takes and how its --help reads: its option table and the
// texts around it. Every command declares one; parsing, the usage errors and
// --help are made from it.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "cli/options/Option.h"

namespace quenfrel::cli::options {

enum class Operands { Any, One, None };

struct CommandSyntax {
    std::string_view command;         // "extract"
    std::span<const Option> options;  // in the order --help lists them; "-h, --help" comes last
    // The forms of the command line after "quenfrel extract "; a '\n' in a
    // form continues it on a line of its own, under its first argument.
    std::span<const std::string_view> forms;
    std::string_view description;  // between the forms and the option list
    std::string_view notes;        // after the option list; may be empty
    // Each after "quenfrel extract ".
    std::span<const std::string_view> examples;
    std::size_t helpColumn = 20;  // where the options' help lines start
    // What it takes besides its options, and what one of those is called:
    // "no patch file given", "takes one patch file; \"b.uop\" is a second",
    // "takes no file; \"x\" is one".
    Operands operands = Operands::Any;
    std::string_view operandNoun;
};

// The text --help prints.
std::string HelpText(const CommandSyntax& syntax);

}  // namespace quenfrel::cli::options
