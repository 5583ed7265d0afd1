// Where each value of a JSON text stands, so that a message about a value can
// point at its line and column. The parser gives values without their places;
// this walks the same text a second time, once the parser has accepted it.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quenfrel::cli {

// A 1-based line and column; the column counts characters (UTF-8 sequences)
// from the start of the line, leaving out a byte order mark.
struct TextPosition {
    std::size_t line = 1;
    std::size_t column = 1;
};

TextPosition PositionOf(std::string_view text, std::size_t offset);

// The same for many offsets of one text: each goes on from the last one asked
// for when it lies further on, so a walk through the text in order reads it
// once, not once per offset.
class TextPositions {
public:
    explicit TextPositions(std::string_view text) : text_(text) {}
    TextPosition Of(std::size_t offset);

private:
    std::string_view text_;
    std::size_t offset_ = 0;  // of the last position asked for, or 0
    TextPosition position_;
    bool started_ = false;
};

// Byte offsets into the text.
struct JsonPlace {
    std::size_t keyBegin = std::string_view::npos;  // the member's key, when it is one
    std::size_t begin = 0;
    std::size_t end = 0;  // just past the value
};

struct DuplicateKey {
    std::string key;
    std::size_t first = 0;
    std::size_t second = 0;
};

class JsonPlaces {
public:
    // `text` must be JSON the parser accepted.
    explicit JsonPlaces(std::string_view text);

    // The place of the value at a JSON pointer ("" for the whole text,
    // "/animations/0/name"), or null when there is none.
    const JsonPlace* Find(const std::string& pointer) const;

    // The first key that appears twice in one object, in the order of the text.
    const std::optional<DuplicateKey>& Duplicate() const { return duplicate_; }

private:
    void Value(const std::string& pointer, std::size_t keyBegin);
    void Object(const std::string& pointer);
    void Array(const std::string& pointer);
    void SkipString();
    // Passes over an object or array without recording what is inside, so that
    // a text nested thousands deep needs no deeper stack.
    void SkipNested();
    void SkipSpace();
    char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }

    std::string_view text_;
    std::size_t at_ = 0;
    static constexpr int kDeepestRecorded = 32;
    int depth_ = 0;
    std::map<std::string, JsonPlace> places_;
    std::optional<DuplicateKey> duplicate_;
};

// The pointer to a member or an element of the value at `pointer`.
std::string PointerTo(const std::string& pointer, std::string_view key);
std::string PointerTo(const std::string& pointer, std::size_t index);

}  // namespace quenfrel::cli
