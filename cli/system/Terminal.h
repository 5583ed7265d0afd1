// Whether a stream of the process is shown on a terminal, for output meant
// only for someone watching (a progress line).
#pragma once

#include <ostream>

namespace quenfrel::cli {

// True for std::cout, std::cerr or std::clog when its file is a terminal;
// false for any other stream.
bool IsTerminal(const std::ostream& stream);

}  // namespace quenfrel::cli
