/*
 * Passes the arguments on byte for byte, skipping the program's name, and asks isatty about a
 * stream's descriptor.
 */
#include <unistd.h>

#include "cli/system/Console.h"

namespace quenfrel::cli::platform {

std::vector<std::string> Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void UseUtf8Console() {}

bool IsTerminal(std::FILE* file) {
    return ::isatty(::fileno(file)) != 0;
}

}  // namespace quenfrel::cli::platform
