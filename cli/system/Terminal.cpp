/*
 * Compares addresses to find which standard stream it was given, since a std::ostream doesn't tell
 * its file.
 */
#include "cli/system/Terminal.h"

#include <cstdio>
#include <iostream>

#include "cli/system/Console.h"

namespace quenfrel::cli {

bool IsTerminal(const std::ostream& stream) {
    if (&stream == &std::cout) return platform::IsTerminal(stdout);
    if (&stream == &std::cerr || &stream == &std::clog) return platform::IsTerminal(stderr);
    return false;
}

}  // namespace quenfrel::cli
