// Options that several commands take, declared once so that they read, and
// are refused, alike everywhere.
#pragma once

#include <string_view>

#include "cli/options/Option.h"

namespace quenfrel::cli::options {

inline constexpr int kMaxThreads = 64;

// --threads N, 1 to kMaxThreads; `help` tells what the threads do.
constexpr Option Threads(std::string_view help) {
    return Number("--threads", "N", 1, kMaxThreads, "number of threads", help);
}

}  // namespace quenfrel::cli::options
