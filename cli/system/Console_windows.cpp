/*
 * Takes the arguments from the wide command line and turns them into UTF-8, and switches the
 * console's output code page, keeping the old one in a global because an atexit handler takes no
 * arguments.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <io.h>

#include <cstdlib>
#include <filesystem>

#include "base/Utf8Path.h"
#include "cli/system/Console.h"

namespace quenfrel::cli::platform {

namespace fs = std::filesystem;

namespace {

UINT gConsoleCodePage = 0;

void RestoreConsole() {
    SetConsoleOutputCP(gConsoleCodePage);
}

}  // namespace

std::vector<std::string> Arguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    // If the split fails, the narrow arguments are passed on unconverted; argc of 0 means there is
    // no program name to skip.
    if (!wide) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i)
        args.push_back(base::Utf8FromPath(fs::path(std::wstring(wide[i]))));
    LocalFree(wide);
    return args;
}

void UseUtf8Console() {
    gConsoleCodePage = GetConsoleOutputCP();
    if (gConsoleCodePage == 0 || gConsoleCodePage == CP_UTF8) return;  // no console, or set
    // The handler is registered only once the page has really changed.
    if (SetConsoleOutputCP(CP_UTF8)) std::atexit(RestoreConsole);
}

bool IsTerminal(std::FILE* file) {
    DWORD mode = 0;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

}  // namespace quenfrel::cli::platform
