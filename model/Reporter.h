// Where the encoder sends the messages of a frame it can't encode fully: a
// message box in the window, stderr in the command line, a list in tests.
#pragma once

#include <string_view>

namespace quenfrel {

class Reporter {
public:
    virtual ~Reporter() = default;
    virtual void Report(std::string_view message) = 0;
};

}  // namespace quenfrel
