/*
 * Walks a text byte by byte to turn offsets into lines and columns; a cursor keeps its place
 * between calls, while PositionOf starts anew each time.
 */
#include "project/TextPosition.h"

#include <algorithm>

namespace quenfrel::project {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::size_t TextStart(std::string_view text) {
    return text.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
}

}  // namespace

TextCursor::TextCursor(std::string_view text) : text_(text), offset_(TextStart(text)) {}

TextPosition TextCursor::At(std::size_t offset) {
    // An offset behind the cursor gives the cursor's present position, and one past the end gives
    // the end.
    offset = std::clamp(offset, offset_, text_.size());
    for (; offset_ < offset; ++offset_) {
        const auto byte = static_cast<unsigned char>(text_[offset_]);
        if (byte == '\n') {
            ++line_;
            column_ = 1;
        } else if ((byte & 0xC0) != 0x80) {  // continuation bytes don't start a character
            ++column_;
        }
    }
    return {line_, column_};
}

TextPosition PositionOf(std::string_view text, std::size_t offset) {
    return TextCursor(text).At(offset);
}

}  // namespace quenfrel::project
