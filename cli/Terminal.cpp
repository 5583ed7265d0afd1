/*
 * Tells whether a stream leads to a terminal by comparing its address with the standard streams;
 * any other stream, such as a string stream, counts as no terminal.
 */
#include "cli/Terminal.h"

#include <cstdio>
#include <iostream>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace quenfrel::cli {

namespace {

bool IsTerminalFile(std::FILE* file) {
#ifdef _WIN32
    return _isatty(_fileno(file)) != 0;
#else
    return ::isatty(::fileno(file)) != 0;
#endif
}

}  // namespace

bool IsTerminal(const std::ostream& stream) {
    if (&stream == &std::cout) return IsTerminalFile(stdout);
    if (&stream == &std::cerr || &stream == &std::clog) return IsTerminalFile(stderr);
    return false;
}

}  // namespace quenfrel::cli
