// Lines and columns of a text, so that a message about a part of it can point
// at its place.
#pragma once

#include <cstddef>
#include <string_view>

namespace quenfrel::project {

// A 1-based line and column; the column counts characters (UTF-8 sequences)
// from the start of the line, leaving out a byte order mark.
struct TextPosition {
    std::size_t line = 1;
    std::size_t column = 1;
};

TextPosition PositionOf(std::string_view text, std::size_t offset);

// The positions of offsets that only grow, each found from the one before, so
// that finding many of them costs one pass over the text.
class TextCursor {
public:
    explicit TextCursor(std::string_view text);
    TextPosition At(std::size_t offset);

private:
    std::string_view text_;
    std::size_t offset_;
    std::size_t line_ = 1;
    std::size_t column_ = 1;
};

}  // namespace quenfrel::project
