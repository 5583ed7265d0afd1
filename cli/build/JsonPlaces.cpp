/*
 * Works out where the values of a JSON text stand, as byte offsets, and turns offsets into lines
 * and columns. The JsonPlaces constructor walks the text once: Value records a place under its
 * JSON pointer and hands containers to Object or Array, which call Value again for what they hold.
 * All of them move one shared cursor, at_, and leave it just past what they read. The places end
 * up in a map that Find looks into.
 */
#include "cli/build/JsonPlaces.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace quenfrel::cli {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool StartsWithByteOrderMark(std::string_view text) {
    return text.substr(0, kByteOrderMark.size()) == kByteOrderMark;
}

}  // namespace

TextPosition PositionOf(std::string_view text, std::size_t offset) {
    if (offset > text.size()) offset = text.size();
    TextPosition position;
    std::size_t lineStart = StartsWithByteOrderMark(text) ? kByteOrderMark.size() : 0;
    if (offset < lineStart) offset = lineStart;
    for (std::size_t i = lineStart; i < offset; ++i) {
        if (text[i] == '\n') {
            ++position.line;
            lineStart = i + 1;
        }
    }
    for (std::size_t i = lineStart; i < offset; ++i) {
        // Continuation bytes of a UTF-8 sequence don't start a character.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++position.column;
    }
    return position;
}

TextPosition TextPositions::Of(std::size_t offset) {
    if (offset > text_.size()) offset = text_.size();
    if (!started_ || offset < offset_) {
        position_ = PositionOf(text_, offset);
        offset_ = std::max(offset, StartsWithByteOrderMark(text_) ? kByteOrderMark.size() : 0);
        started_ = true;
        return position_;
    }
    for (; offset_ < offset; ++offset_) {
        const auto byte = static_cast<unsigned char>(text_[offset_]);
        if (byte == '\n') {
            ++position_.line;
            position_.column = 1;
        } else if ((byte & 0xC0) != 0x80) {
            ++position_.column;
        }
    }
    return position_;
}

// Escapes the key as JSON pointers require, so that a slash in it isn't taken for a step down:
// "a/b" under "" gives "/a~1b".
std::string PointerTo(const std::string& pointer, std::string_view key) {
    std::string result = pointer + '/';
    for (char c : key) {
        if (c == '~') {
            result += "~0";
        } else if (c == '/') {
            result += "~1";
        } else {
            result += c;
        }
    }
    return result;
}

std::string PointerTo(const std::string& pointer, std::size_t index) {
    return pointer + '/' + std::to_string(index);
}

JsonPlaces::JsonPlaces(std::string_view text) : text_(text) {
    if (StartsWithByteOrderMark(text_)) at_ = kByteOrderMark.size();
    Value("", std::string_view::npos);
}

const JsonPlace* JsonPlaces::Find(const std::string& pointer) const {
    const auto found = places_.find(pointer);
    return found == places_.end() ? nullptr : &found->second;
}

void JsonPlaces::SkipSpace() {
    while (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r') ++at_;
}

// A backslash is passed over together with the byte after it, so an escaped quote doesn't end the
// string.
void JsonPlaces::SkipString() {
    ++at_;  // the opening quote
    while (at_ < text_.size() && text_[at_] != '"') at_ += text_[at_] == '\\' ? 2 : 1;
    if (at_ < text_.size()) ++at_;
}

// One counter serves both kinds of bracket, since they are known to match. Strings are skipped
// whole, because a bracket inside one must not count.
void JsonPlaces::SkipNested() {
    std::size_t open = 0;
    do {
        const char c = Peek();
        if (c == '"') {
            SkipString();
            continue;
        }
        if (c == '{' || c == '[') ++open;
        if (c == '}' || c == ']') --open;
        ++at_;
    } while (open > 0 && at_ < text_.size());
}

void JsonPlaces::Value(const std::string& pointer, std::size_t keyBegin) {
    SkipSpace();
    JsonPlace place;
    place.keyBegin = keyBegin;
    place.begin = at_;
    const bool nested = Peek() == '{' || Peek() == '[';
    // The container met at depth 32 still gets its own place, but Find knows nothing inside it and
    // Duplicate doesn't see its keys.
    if (nested && depth_ >= kDeepestRecorded) {
        SkipNested();
    } else if (nested) {
        ++depth_;
        if (Peek() == '{') {
            Object(pointer);
        } else {
            Array(pointer);
        }
        --depth_;
    } else {
        switch (Peek()) {
            case '"':
                SkipString();
                break;
            default:  // a number, true, false or null
                while (at_ < text_.size() &&
                       std::string_view(",]} \t\r\n").find(Peek()) == std::string_view::npos)
                    ++at_;
        }
    }
    place.end = at_;
    places_[pointer] = place;
}

void JsonPlaces::Object(const std::string& pointer) {
    ++at_;
    std::map<std::string, std::size_t> keys;
    SkipSpace();
    while (Peek() == '"') {
        const std::size_t keyBegin = at_;
        SkipString();
        const std::string_view raw = text_.substr(keyBegin, at_ - keyBegin);
        const nlohmann::json decoded = nlohmann::json::parse(raw, nullptr, false);
        const std::string key = decoded.is_string() ? decoded.get<std::string>() : std::string(raw);
        const auto [seen, added] = keys.emplace(key, keyBegin);
        // emplace leaves the earlier entry alone, so seen->second is still the offset of the key's
        // first appearance.
        if (!added && !duplicate_) duplicate_ = DuplicateKey{key, seen->second, keyBegin};
        SkipSpace();
        if (Peek() != ':') return;
        ++at_;
        Value(PointerTo(pointer, key), keyBegin);
        SkipSpace();
        if (Peek() != ',') break;
        ++at_;
        SkipSpace();
    }
    if (Peek() == '}') ++at_;
}

void JsonPlaces::Array(const std::string& pointer) {
    ++at_;
    SkipSpace();
    if (Peek() == ']') {
        ++at_;
        return;
    }
    for (std::size_t index = 0; at_ < text_.size(); ++index) {
        const std::size_t before = at_;
        Value(PointerTo(pointer, index), std::string_view::npos);
        SkipSpace();
        if (Peek() != ',' || at_ == before) break;
        ++at_;
    }
    if (Peek() == ']') ++at_;
}

}  // namespace quenfrel::cli
