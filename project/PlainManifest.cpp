/*
 * Reads the text by recursive descent with one forward-moving cursor: Object and Array handle the
 * punctuation and call back for each value, down from Read through Animation to Frame. A step that
 * answers false is passed straight up and the cursor isn't wound back, so the reader can't go on
 * after it. Animations, frames and file positions are appended to the caller's PlainManifest while
 * they are read, so a false can leave a partly filled result behind.
 */
#include "project/PlainManifest.h"

#include <cstdint>
#include <string>

#include "base/NumberParsing.h"
#include "project/Anchors.h"
#include "project/FolderPaths.h"

namespace quenfrel::project {

namespace {

using pipeline::AnimationSource;
using pipeline::FrameAnchor;
using pipeline::FrameCenter;
using pipeline::FrameSource;

// Each step reads one part of the text and answers false where the text leaves
// the plain form; the reading then ends, and the full reader takes over.
class PlainReader {
public:
    // The text is held as a view and `shownName` by reference, so both must outlive the reader.
    PlainReader(std::string_view text, const std::string& shownName,
                const std::filesystem::path& folder, PlainManifest& result)
        : result_(result), text_(text), shownName_(shownName), paths_(folder) {}

    // The root takes the single key "animations": another key or a repeat ends the reading. An
    // empty root object passes Object but leaves `animations` false, and the last test refuses
    // anything but whitespace after the closing brace.
    bool Read() {
        SkipSpace();
        bool animations = false;
        const bool root = Object([&](std::string_view key) {
            if (key != "animations" || animations) return false;
            animations = true;
            return Array([&] { return Animation(); });
        });
        SkipSpace();
        return root && animations && at_ == text_.size();
    }

private:
    // Lines end only between tokens: a string holds no control character.
    void SkipSpace() {
        for (; at_ < text_.size(); ++at_) {
            const char c = text_[at_];
            if (c == '\n') {
                ++line_;
                lineStart_ = at_ + 1;
            } else if (c != ' ' && c != '\r' && c != '\t') {
                return;
            }
        }
    }
    // Where the reading stands; in ASCII a character is a byte.
    TextPosition Position() const { return {line_, at_ - lineStart_ + 1}; }
    bool Take(char c) {
        if (at_ >= text_.size() || text_[at_] != c) return false;
        ++at_;
        return true;
    }
    bool Next(char c) const { return at_ < text_.size() && text_[at_] == c; }

    // A string of printable ASCII without escapes; a view of the text.
    bool String(std::string_view& value) {
        if (!Take('"')) return false;
        const std::size_t begin = at_;
        for (; at_ < text_.size(); ++at_) {
            const char c = text_[at_];
            if (c == '"') {
                // The increment yields the closing quote's offset and then steps past it: for "ab"
                // in quotes at offset 0, `begin` is 1, the view takes 2 bytes from there, and
                // `at_` ends at 4.
                value = text_.substr(begin, at_++ - begin);
                return true;
            }
            // Bytes from 0x80 up are refused whether char is signed or not: they are below ' ' in
            // the one case and above '~' in the other.
            if (c < ' ' || c > '~' || c == '\\') return false;
        }
        return false;
    }

    // A whole number as JSON writes one: no leading zero, fraction or exponent.
    template <typename Int>
    bool Whole(Int& value) {
        const std::size_t begin = at_;
        // The sign is optional, so the answer is ignored; `digits` then marks where the number
        // proper begins.
        Take('-');
        const std::size_t digits = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
        // A lone "-" has no digits and "07" has a leading zero, so both fail, while "0" passes.
        if (at_ == digits || (text_[digits] == '0' && at_ - digits > 1)) return false;
        if (Next('.') || Next('e') || Next('E')) return false;
        std::string reason;
        const std::string_view number = text_.substr(begin, at_ - begin);
        std::optional<Int> parsed;
        // The parser is picked by the size of Int: two bytes go to ParseInt16, any other size to
        // ParseInt32. An Int of a new size needs a look here.
        if constexpr (sizeof(Int) == sizeof(std::int16_t)) {
            parsed = base::ParseInt16(number, reason);
        } else {
            parsed = base::ParseInt32(number, reason);
        }
        // `value` is written only after a successful parse; the parser's reason is dropped, since
        // this reader only answers yes or no.
        if (!parsed) return false;
        value = *parsed;
        return true;
    }

    // An object whose members `member(key)` reads, the value after the colon.
    template <typename Member>
    bool Object(const Member& member) {
        // `member` is called with the cursor on the first byte of the value and must leave it just
        // behind the value. Repeated and required keys are the callback's business, as an empty
        // object succeeds here. A comma before the closing brace fails, because String then finds
        // no quote.
        if (!Take('{')) return false;
        SkipSpace();
        if (Take('}')) return true;
        for (;;) {
            std::string_view key;
            if (!String(key)) return false;
            SkipSpace();
            if (!Take(':')) return false;
            SkipSpace();
            if (!member(key)) return false;
            SkipSpace();
            if (Take('}')) return true;
            if (!Take(',')) return false;
            SkipSpace();
        }
    }

    template <typename Element>
    bool Array(const Element& element) {
        if (!Take('[')) return false;
        SkipSpace();
        if (Take(']')) return true;
        for (;;) {
            if (!element()) return false;
            SkipSpace();
            if (Take(']')) return true;
            if (!Take(',')) return false;
            SkipSpace();
        }
    }

    bool Center(std::optional<FrameCenter>& center) {
        // Filled aside and handed over once both coordinates are there, so {"x": 3} alone leaves
        // `center` unset.
        FrameCenter read;
        bool x = false, y = false;
        const bool object = Object([&](std::string_view key) {
            // For an unknown key this binds to `y`, but the next line refuses that key before the
            // flag is changed.
            bool& seen = key == "x" ? x : y;
            if ((key != "x" && key != "y") || seen) return false;
            seen = true;
            return Whole(key == "x" ? read.x : read.y);
        });
        if (!object || !x || !y) return false;
        center = read;
        return true;
    }

    bool Anchor(std::optional<FrameAnchor>& anchor) {
        std::string_view text;
        std::string reason;
        // The test is whether ParseAnchor gave an anchor at all, not which one.
        if (!String(text) || !(anchor = ParseAnchor(text, reason))) return false;
        return true;
    }

    // "center" or "anchor", at most one of them, in an animation or a frame.
    bool Placement(std::string_view key, std::optional<FrameCenter>& center,
                   std::optional<FrameAnchor>& anchor) {
        if (center || anchor) return false;
        // Any key but these two answers false, which is how Frame and Animation refuse keys they
        // don't know.
        return key == "center" ? Center(center) : key == "anchor" && Anchor(anchor);
    }

    bool Frame(AnimationSource& animation) {
        // The reference stays valid because no other frame is added to this vector until this one
        // has been read.
        FrameSource& frame = animation.frames.emplace_back();
        bool file = false;
        const bool object = Object([&](std::string_view key) {
            if (key != "file") return Placement(key, frame.center, frame.anchor);
            // Taken before String moves the cursor, so the position is that of the opening quote.
            const TextPosition begin = Position();
            std::string_view name;
            if (file || !String(name) || name.empty()) return false;
            file = true;
            frame.path = paths_.Join(name);
            // Pushed together with the path, once per frame, which keeps `fileAt` in step with the
            // frames counted across all animations.
            result_.fileAt.push_back(begin);
            return true;
        });
        return object && file;
    }

    bool Animation() {
        const TextPosition begin = Position();
        AnimationSource& animation = result_.animations.emplace_back();
        bool name = false, block = false, frames = false;
        // Each key once: `seen` is set as its value is read.
        const auto once = [](bool& seen, bool read) {
            // The argument `read` is evaluated before the call, so a repeated key has already read
            // its value again when it is refused here; that matters little, as the reading ends.
            const bool first = !seen;
            seen = true;
            return first && read;
        };
        const bool object = Object([&](std::string_view key) {
            if (key == "name") {
                std::string_view text;
                if (!once(name, String(text))) return false;
                animation.name = text;
                return true;
            }
            if (key == "block") return once(block, Whole(animation.blockNumber));
            if (key == "frames") return once(frames, Array([&] { return Frame(animation); }));
            return Placement(key, animation.center, animation.anchor);
        });
        // The three keys must be present, but an empty name or an empty frame list passes.
        if (!object || !name || !block || !frames) return false;
        // Built after the object has closed, since name and block may come in either order.
        // `begin` is the opening brace, giving for instance "a.json:3:5: animation walk (block
        // 7)".
        animation.place = shownName_ + ":" + std::to_string(begin.line) + ":" +
                          std::to_string(begin.column) + ": animation " + animation.name +
                          " (block " + std::to_string(animation.blockNumber) + ")";
        return true;
    }

    PlainManifest& result_;
    std::string_view text_;
    const std::string& shownName_;
    FolderPaths paths_;
    std::size_t at_ = 0;
    std::size_t line_ = 1;
    std::size_t lineStart_ = 0;
};

}  // namespace

// Appends to whatever `manifest` already holds; it isn't cleared first.
bool ReadPlainManifest(std::string_view text, const std::string& shownName,
                       const std::filesystem::path& folder, PlainManifest& manifest) {
    PlainReader reader(text, shownName, folder, manifest);
    return reader.Read();
}

}  // namespace quenfrel::project
