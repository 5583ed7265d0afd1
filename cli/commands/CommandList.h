// Every command of `quenfrel`, in the order its usage lists them.
#pragma once

#include <span>
#include <string_view>

#include "cli/Command.h"
#include "cli/options/CommandSyntax.h"

namespace quenfrel::cli {

struct Command {
    std::string_view name;
    std::string_view summary;  // one line for the list of commands
    CommandEntry run;
    const options::CommandSyntax& (*syntax)();  // its option table and --help
};

std::span<const Command> Commands();

}  // namespace quenfrel::cli
