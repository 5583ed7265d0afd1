// Reads a command's arguments by its option table. The mistakes every command
// can meet get the same words everywhere: an unknown option (with the nearest
// known one), a missing value, a value out of range, an option given twice, a
// required option left out. Anything else a command checks itself as each
// argument comes, in the order given.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options/CommandSyntax.h"

namespace quenfrel::cli::options {

// One option or operand, where it stands among the arguments.
struct Occurrence {
    const Option* option = nullptr;  // nothing for an operand
    std::string_view value;          // the option's value, or the operand
};

struct ParsedOptions {
    bool help = false;  // -h or --help before any "--": nothing else is read
    std::string error;  // the first usage error, without the command's name; empty when fine
    std::vector<std::string_view> operands;

    bool ok() const { return error.empty(); }
    bool Given(std::string_view name) const;
    // The value of an option that takes one, when given.
    std::optional<std::string_view> Value(std::string_view name) const;
    // A Number option's value, or `fallback` when it was not given.
    std::int32_t Number(std::string_view name, std::int32_t fallback) const;

    std::map<std::string_view, std::string_view> values;  // by the option's name
};

// Called for every option and operand in turn; returns a usage error, or
// nothing when the argument is fine. Parsing stops at the first error.
using OccurrenceCheck = std::function<std::string(const Occurrence&)>;

// `args` must outlive the result: values and operands point into them.
ParsedOptions ParseOptions(const CommandSyntax& syntax, std::span<const std::string> args,
                           const OccurrenceCheck& check = {});

// "quenfrel extract: ERROR; run 'quenfrel extract --help' for usage".
void TellUsageError(std::string_view command, std::string_view error, std::ostream& err);

}  // namespace quenfrel::cli::options
