// Where the encoder sends the messages of a frame it can't encode fully: a
// message box in the window, stderr in the command line, a list in tests.
#pragma once

#include <cstddef>
#include <string_view>

namespace quenfrel {

class Reporter {
public:
    virtual ~Reporter() = default;
    virtual void Report(std::string_view message) = 0;
    // How many of the frame's pixels found the palette full and were given
    // slot 0, the animation's first colour; told only when there are some.
    // Callers that count these themselves leave it as it is.
    virtual void PaletteFull(std::size_t pixels) { static_cast<void>(pixels); }
};

}  // namespace quenfrel
