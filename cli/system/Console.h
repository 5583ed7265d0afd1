// The console of the command line, with one implementation per system
// (Console_posix.cpp, Console_windows.cpp): the program's arguments and its
// text in UTF-8, and whether a stream is shown on a terminal.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace quenfrel::cli::platform {

// The program's arguments after its own name, as UTF-8. On Windows they are
// taken from the wide command line (GetCommandLineW, split by
// CommandLineToArgvW), so that names outside the ANSI code page arrive whole.
std::vector<std::string> Arguments(int argc, char** argv);

// Has the console show the UTF-8 text the program prints (on Windows the console
// code page is set to UTF-8 until the program ends).
void UseUtf8Console();

// Whether the file is shown on a terminal (on Windows: a console, which NUL,
// another character device, is not).
bool IsTerminal(std::FILE* file);

}  // namespace quenfrel::cli::platform
