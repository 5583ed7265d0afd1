#include "project/Manifest.h"

#include "base/EscapedText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <new>
#include <optional>
#include <span>
#include <unordered_map>

#include "base/NumberParsing.h"
#include "base/Utf8Path.h"
#include "project/Anchors.h"
#include "project/FolderFrames.h"
#include "project/TextPosition.h"

namespace quenfrel::project {

using pipeline::AnimationSource;
using pipeline::FrameAnchor;
using pipeline::FrameCenter;
using pipeline::FrameSource;

namespace {

using nlohmann::json;

// Walks the text as the parser reads it, so that an event can tell where in
// the text the parser stands: just past the token it reported (a number's
// token, one byte further).
class TrackedIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    TrackedIterator(const char* at, const char** reached) : at_(at), reached_(reached) {}
    reference operator*() const { return *at_; }
    TrackedIterator& operator++() {
        *reached_ = ++at_;
        return *this;
    }
    TrackedIterator operator++(int) {
        TrackedIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const TrackedIterator& other) const { return at_ == other.at_; }

private:
    const char* at_;
    const char** reached_;
};

// A problem, at a byte of the text.
struct Problem {
    std::size_t offset = 0;
    std::string message;
    std::size_t foundAt = 0;  // where the reading stood when it was found
};

// What a value of the manifest is meant to be, found from where it stands.
// kRefused: a value already found at fault, read on without a look.
enum class Shape { kRoot, kAnimations, kAnimation, kFrames, kFrame, kCenter, kIgnored, kRefused };

// How a value is reached from the container it is in: what its label, such as
// "animations[2].frames[0]", is made of. Labels are written out only for a
// message, since a manifest holds thousands of values.
struct Reach {
    enum class By { kRoot, kKey, kIndex };
    By by = By::kRoot;
    std::string key;
    std::size_t index = 0;
};

// An object's keys so far, and where each of them stands: a key given twice is
// found at once, however many there are. Most objects have a few, held in place.
class KeyPlaces {
public:
    // Where `key` stands first, and whether it is new here (then at `at`).
    std::pair<std::size_t, bool> Add(const std::string& key, std::size_t at) {
        for (std::size_t i = 0; i < count_; ++i)
            if (few_[i].first == key) return {few_[i].second, false};
        if (count_ < few_.size()) {
            few_[count_++] = {key, at};
            return {at, true};
        }
        const auto [place, added] = many_.try_emplace(key, at);
        return {place->second, added};
    }
    bool Contains(std::string_view key) const {
        for (std::size_t i = 0; i < count_; ++i)
            if (few_[i].first == key) return true;
        return !many_.empty() && many_.contains(std::string(key));
    }

private:
    std::array<std::pair<std::string, std::size_t>, 4> few_;
    std::size_t count_ = 0;
    std::unordered_map<std::string, std::size_t> many_;  // past the first few
};

// An object or array being read.
struct Open {
    Shape shape = Shape::kIgnored;
    bool object = false;
    std::size_t begin = 0;
    Reach reach;
    KeyPlaces keys;
    std::optional<Problem> strayKey;  // the first key it doesn't take
    std::size_t elements = 0;         // an array's values so far
};

struct ShapeRule {
    std::span<const std::string_view> required;
    std::span<const std::string_view> optional;
    std::string_view shape;
};

ShapeRule RuleOf(Shape shape) {
    static constexpr std::string_view kRoot[] = {"animations"};
    static constexpr std::string_view kAnimation[] = {"name", "block", "frames"};
    static constexpr std::string_view kFrame[] = {"file"};
    static constexpr std::string_view kPlacement[] = {"center", "anchor"};
    static constexpr std::string_view kCenter[] = {"x", "y"};
    switch (shape) {
        case Shape::kRoot:
            return {kRoot, {}, "an object with \"animations\""};
        case Shape::kAnimation:
            return {kAnimation, kPlacement,
                    "an object with \"name\", \"block\", \"frames\" and, if wanted, \"center\" "
                    "or \"anchor\""};
        case Shape::kFrame:
            return {kFrame, kPlacement,
                    "an object with \"file\" and, if wanted, \"center\" or \"anchor\""};
        case Shape::kCenter:
            return {kCenter, {}, "an object with \"x\" and \"y\""};
        default:
            return {};
    }
}

// Reads the manifest in one pass of the parser's events, keeping only the
// animations and the objects being read: memory follows the manifest's
// content, not a tree of it. The first problem is kept and the text read on,
// since a syntax error anywhere comes first, then a key given twice, then the
// first value that is not what it should be.
class ManifestEvents : public json::json_sax_t {
public:
    ManifestEvents(std::string_view text, const std::string& shownName,
                   const std::filesystem::path& folder, const char** reached)
        : text_(text), shownName_(shownName), folder_(folder), reached_(reached), cursor_(text) {
        const std::string joined = base::Utf8FromPath(folder_ / "x");
        folderPrefix_ = joined.substr(0, joined.size() - 1);
    }

    std::vector<AnimationSource> animations;
    std::vector<TextPosition> fileAt;  // per frame named, where its file stands
    std::vector<bool> fromFolder;      // per animation, whether "frames" named a folder
    std::optional<Problem> syntax, duplicate, problem;

    bool null() override { return Scalar(Kind::kOther, Reached() - 4); }
    bool boolean(bool value) override { return Scalar(Kind::kOther, Reached() - (value ? 4 : 5)); }
    bool number_integer(number_integer_t) override { return Number(); }
    bool number_unsigned(number_unsigned_t) override { return Number(); }
    bool number_float(number_float_t, const string_t&) override { return Number(); }
    bool string(string_t& value) override {
        string_ = &value;
        return Scalar(Kind::kString, StringBegin());
    }
    bool binary(binary_t&) override { return true; }

    bool start_object(std::size_t) override { return StartContainer(true); }
    bool start_array(std::size_t) override { return StartContainer(false); }
    bool end_object() override { return EndContainer(); }
    bool end_array() override { return EndContainer(); }

    bool key(string_t& name) override {
        if (ignoredDepth_ > 0) return true;
        Open& open = open_.back();
        // What an object of no meaning holds is not looked at: the manifest is
        // at fault already, and its nesting costs no memory.
        if (open.shape == Shape::kIgnored) return true;
        const std::size_t at = StringBegin();
        const auto [earlier, added] = open.keys.Add(name, at);
        if (!added && !duplicate) {
            const TextPosition first = PositionOf(text_, earlier);
            duplicate =
                Problem{at,
                        "the key " + json(name).dump() + " appears twice in one object (first at " +
                            std::to_string(first.line) + ":" + std::to_string(first.column) + ")",
                        at};
        }
        key_ = name;
        if (open.strayKey) return true;
        const ShapeRule rule = RuleOf(open.shape);
        const auto known = [&name](std::string_view k) { return k == name; };
        if (std::none_of(rule.required.begin(), rule.required.end(), known) &&
            std::none_of(rule.optional.begin(), rule.optional.end(), known)) {
            open.strayKey =
                Problem{at,
                        LabelOf(open_.size() - 1, open.reach) + ": unknown key " +
                            json(name).dump() + "; it must be " + std::string(rule.shape),
                        at};
            Note(*open.strayKey);
        }
        return true;
    }

    bool parse_error(std::size_t position, const std::string& lastToken,
                     const nlohmann::detail::exception& error) override {
        syntax = Problem{Offset(position, lastToken, error), Describe(error), position};
        return false;
    }

    // "FILE:LINE:COLUMN: " of a byte of the text.
    std::string PlaceOf(std::size_t offset, bool inOrder) {
        const TextPosition position = inOrder ? cursor_.At(offset) : PositionOf(text_, offset);
        return shownName_ + ":" + std::to_string(position.line) + ":" +
               std::to_string(position.column) + ": ";
    }

private:
    enum class Kind { kString, kNumber, kOther };

    std::size_t Reached() const { return static_cast<std::size_t>(*reached_ - text_.data()); }

    // Where the string that just ended starts: at the first quote before its
    // closing one that no backslash escapes.
    std::size_t StringBegin() const {
        std::size_t at = Reached() - 1;  // the closing quote
        while (at > 0) {
            --at;
            if (text_[at] != '"') continue;
            std::size_t slashes = 0;
            while (at > slashes && text_[at - slashes - 1] == '\\') ++slashes;
            if (slashes % 2 == 0) return at;
        }
        return 0;
    }

    static bool InNumber(char c) {
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
    }

    bool Number() {
        std::size_t end = Reached();
        if (end > 0 && !InNumber(text_[end - 1])) --end;  // the byte read past it
        std::size_t begin = end;
        while (begin > 0 && InNumber(text_[begin - 1])) --begin;
        number_ = text_.substr(begin, end - begin);
        return Scalar(Kind::kNumber, begin);
    }

    // The label of a value reached by `reach` from the container open_[depth - 1]
    // (the root's at depth 0); a member of the root is named by its key alone.
    std::string LabelOf(std::size_t depth, const Reach& reach) const {
        if (reach.by == Reach::By::kRoot || depth == 0) return "the manifest";
        const Open& in = open_[depth - 1];
        if (reach.by == Reach::By::kIndex)
            return LabelOf(depth - 1, in.reach) + "[" + std::to_string(reach.index) + "]";
        if (in.shape == Shape::kRoot) return reach.key;
        return LabelOf(depth - 1, in.reach) + "." + reach.key;
    }

    // What a value at this place must be; kIgnored where anything goes.
    Shape Expected(Reach& reach, std::size_t begin) {
        if (open_.empty()) return Shape::kRoot;
        Open& open = open_.back();
        if (open.shape == Shape::kIgnored || (open.object && open.strayKey)) return Shape::kIgnored;
        if (!open.object) {
            reach.by = Reach::By::kIndex;
            reach.index = open.elements++;
            if (open.shape == Shape::kAnimations) return Shape::kAnimation;
            if (open.shape == Shape::kFrames) return Shape::kFrame;
            return Shape::kIgnored;
        }
        reach.by = Reach::By::kKey;
        reach.key = key_;
        if (const std::string_view other = Beside(open); !other.empty()) {
            Fail(begin, reach, " can't be given beside \"" + std::string(other) + "\"");
            return Shape::kRefused;
        }
        switch (open.shape) {
            case Shape::kRoot:
                return key_ == "animations" ? Shape::kAnimations : Shape::kIgnored;
            case Shape::kAnimation:
                if (key_ == "frames") return Shape::kFrames;
                return key_ == "center" ? Shape::kCenter : Shape::kIgnored;
            case Shape::kFrame:
                return key_ == "center" ? Shape::kCenter : Shape::kIgnored;
            default:
                return Shape::kIgnored;
        }
    }

    // A "center" or an "anchor" given where the other already is: that other's name.
    std::string_view Beside(const Open& open) const {
        if (open.shape != Shape::kAnimation && open.shape != Shape::kFrame) return {};
        if (key_ != "center" && key_ != "anchor") return {};
        const std::string_view other = key_ == "center" ? "anchor" : "center";
        return open.keys.Contains(other) ? other : std::string_view();
    }

    bool StartContainer(bool object) {
        // Inside a container of no meaning only the depth is kept.
        if (ignoredDepth_ > 0 || (!open_.empty() && open_.back().shape == Shape::kIgnored)) {
            ++ignoredDepth_;
            return true;
        }
        const std::size_t begin = Reached() - 1;
        Reach reach;
        Shape shape = Expected(reach, begin);
        const bool wantObject = shape == Shape::kRoot || shape == Shape::kAnimation ||
                                shape == Shape::kFrame || shape == Shape::kCenter;
        const bool wantArray = shape == Shape::kAnimations || shape == Shape::kFrames;
        if (shape == Shape::kRefused) {
            shape = Shape::kIgnored;
        } else if ((wantObject && !object) || (wantArray && object)) {
            Fail(begin, reach, " must be " + ShapeText(shape));
            shape = Shape::kIgnored;
        } else if (!wantObject && !wantArray) {
            ScalarPlace(reach, begin, Kind::kOther, true);
            shape = Shape::kIgnored;
        }
        if (shape == Shape::kAnimation && !problem) {
            fromFolder.push_back(false);
            animations.emplace_back();
            animations.back().place = PlaceOf(begin, true);
        }
        if (shape == Shape::kFrame && !problem) animations.back().frames.emplace_back();
        // Made in its place: a manifest opens thousands of them.
        Open& open = open_.emplace_back();
        open.shape = shape;
        open.object = object;
        open.begin = begin;
        open.reach = std::move(reach);
        return true;
    }

    bool EndContainer() {
        if (ignoredDepth_ > 0) {
            --ignoredDepth_;
            return true;
        }
        if (open_.back().shape != Shape::kIgnored && open_.back().object) EndObject(open_.back());
        open_.pop_back();
        return true;
    }

    // The checks of an object read whole, still the innermost open.
    void EndObject(const Open& open) {
        std::optional<Problem> own = open.strayKey;
        const ShapeRule rule = RuleOf(open.shape);
        for (std::string_view key : rule.required) {
            if (own) break;
            if (!open.keys.Contains(key))
                own = Problem{
                    open.begin,
                    LabelOf(open_.size() - 1, open.reach) + " has no \"" + std::string(key) + "\"",
                    open.begin};
        }
        // An object's own keys are checked before the values inside it.
        if (own && (!problem || problem->foundAt > open.begin)) {
            own->foundAt = open.begin;
            problem = own;
        }
        if (open.shape == Shape::kAnimation && !problem) {
            AnimationSource& animation = animations.back();
            animation.place += "animation " + animation.name + " (block " +
                               std::to_string(animation.blockNumber) + ")";
        }
    }

    bool Scalar(Kind kind, std::size_t begin) {
        if (ignoredDepth_ > 0) return true;
        Reach reach;
        const Shape shape = Expected(reach, begin);
        if (shape == Shape::kRefused) return true;
        if (shape == Shape::kFrames && kind == Kind::kString) {
            FramesOfFolder(reach, begin);
            return true;
        }
        if (shape != Shape::kIgnored) {
            Fail(begin, reach, " must be " + ShapeText(shape));
            return true;
        }
        ScalarPlace(reach, begin, kind, false);
        return true;
    }

    // A member of an animation, a frame or a center, which holds no container.
    void ScalarPlace(const Reach& label, std::size_t begin, Kind kind, bool container) {
        if (open_.empty() || !open_.back().object) return;
        const Open& open = open_.back();
        if (open.strayKey) return;
        if ((open.shape == Shape::kAnimation || open.shape == Shape::kFrame) && key_ == "anchor") {
            if (kind != Kind::kString || container)
                return Fail(begin, label,
                            " must be a string such as \"bottom-center\" or \"50%,0%\"");
            std::string reason;
            const std::optional<FrameAnchor> anchor = ParseAnchor(*string_, reason);
            if (!anchor) return Fail(begin, label, ": " + reason);
            if (problem) return;
            if (open.shape == Shape::kAnimation) {
                animations.back().anchor = anchor;
            } else {
                animations.back().frames.back().anchor = anchor;
            }
        } else if (open.shape == Shape::kAnimation) {
            if (key_ == "name") {
                if (kind != Kind::kString || container)
                    return Fail(begin, label, " must be a string");
                if (string_->find('\0') != std::string::npos)
                    return Fail(begin, label, " holds a NUL character, which a name can't hold");
                if (!problem) animations.back().name = *string_;
            } else if (key_ == "block") {
                std::int32_t block = 0;
                if (WholeNumber(label, begin, kind, container, block) && !problem)
                    animations.back().blockNumber = block;
            }
        } else if (open.shape == Shape::kFrame && key_ == "file") {
            if (kind != Kind::kString || container) return Fail(begin, label, " must be a string");
            if (string_->empty()) return Fail(begin, label, " is empty");
            if (string_->find('\0') != std::string::npos)
                return Fail(begin, label, " holds a NUL character, which a file name can't hold");
            if (problem) return;
            FrameSource& frame = animations.back().frames.back();
            frame.path = PathInFolder(*string_);
            // Its place is made only for a message, from where it stands.
            fileAt.push_back(cursor_.At(begin));
        } else if (open.shape == Shape::kCenter && (key_ == "x" || key_ == "y")) {
            std::int16_t value = 0;
            if (WholeNumber(label, begin, kind, container, value) && !problem) {
                // The center of the animation or of its frame being read.
                const bool ofAnimation = open_[open_.size() - 2].shape == Shape::kAnimation;
                std::optional<FrameCenter>& center =
                    ofAnimation ? animations.back().center : animations.back().frames.back().center;
                if (!center) center = FrameCenter{};
                (key_ == "x" ? center->x : center->y) = value;
            }
        }
    }

    // The file `name` in the manifest's folder. A plain relative name (ASCII,
    // without a root or a drive) joins the folder as "x" does, which spares
    // thousands of path conversions.
    std::string PathInFolder(const std::string& name) const {
        const bool plain = !name.empty() && name[0] != '/' && name[0] != '\\' &&
                           std::all_of(name.begin(), name.end(),
                                       [](char c) { return c >= ' ' && c < 127 && c != ':'; });
        if (plain) return folderPrefix_ + name;
        return base::Utf8FromPath(folder_ / base::PathFromUtf8(name));
    }

    // "frames" as the name of a folder, relative to the manifest's: its frame
    // files in natural order, each one's file standing where the name does.
    void FramesOfFolder(const Reach& label, std::size_t begin) {
        if (string_->empty()) return Fail(begin, label, " is empty");
        if (string_->find('\0') != std::string::npos)
            return Fail(begin, label, " holds a NUL character, which a folder name can't hold");
        if (problem) return;
        FolderFrames listed =
            ListFolderFrames(base::Utf8FromPath(folder_ / base::PathFromUtf8(*string_)));
        if (!listed.ok()) return Fail(begin, label, ": " + listed.error);
        std::vector<FrameSource>& frames = animations.back().frames;
        frames.reserve(frames.size() + listed.paths.size());
        const TextPosition at = cursor_.At(begin);
        for (std::string& path : listed.paths) {
            frames.push_back({std::move(path), {}, {}, {}});
            fileAt.push_back(at);
        }
        fromFolder.back() = true;
    }

    // A whole number of the type's range, written as one: 12, not 12.0 or 1.2e1.
    template <typename Int>
    bool WholeNumber(const Reach& label, std::size_t begin, Kind kind, bool container, Int& value) {
        if (kind != Kind::kNumber || container) {
            Fail(begin, label, " must be a whole number");
            return false;
        }
        std::string reason;
        std::optional<Int> number;
        if constexpr (sizeof(Int) == sizeof(std::int16_t)) {
            number = base::ParseInt16(number_, reason);
        } else {
            number = base::ParseInt32(number_, reason);
        }
        if (!number) {
            Fail(begin, label, ": " + reason);
            return false;
        }
        value = *number;
        return true;
    }

    static std::string ShapeText(Shape shape) {
        switch (shape) {
            case Shape::kAnimations:
                return "an array of animations";
            case Shape::kFrames:
                return "an array of frames or the name of a folder";
            default:
                return std::string(RuleOf(shape).shape);
        }
    }

    // A problem of the value reached by `reach` in the innermost open container.
    void Fail(std::size_t offset, const Reach& reach, const std::string& message) {
        if (problem) return;  // only the first is told
        Note(Problem{offset, LabelOf(open_.size(), reach) + message, Reached()});
    }
    void Note(const Problem& found) {
        if (!problem) problem = found;
    }

    // `position` counts the bytes read, the one the parser stopped at included.
    // A number too large for a double is found once it was read whole: point at its start.
    static std::size_t Offset(std::size_t position, const std::string& lastToken,
                              const nlohmann::detail::exception& problem) {
        if (problem.id == kNumberOverflow && position >= lastToken.size())
            return position - lastToken.size();
        return position > 0 ? position - 1 : 0;
    }

    // The parser's own words, less its exception name and its own count of
    // lines and columns (ours counts characters, not bytes).
    static std::string Describe(const nlohmann::detail::exception& problem) {
        std::string text = problem.what();
        if (const std::size_t name = text.find("] "); name != std::string::npos)
            text.erase(0, name + 2);
        constexpr std::string_view kWhere = "parse error at line ";
        if (text.rfind(kWhere, 0) == 0) {
            if (const std::size_t colon = text.find(": "); colon != std::string::npos)
                text.erase(0, colon + 2);
        }
        return text;
    }

    static constexpr int kNumberOverflow = 406;

    std::string_view text_;
    const std::string& shownName_;
    const std::filesystem::path& folder_;
    const char** reached_;
    std::string folderPrefix_;  // what a plain name follows in the folder
    TextCursor cursor_;
    std::vector<Open> open_;
    std::size_t ignoredDepth_ = 0;      // containers open inside one of no meaning
    std::string key_;                   // the key of the member being read
    const string_t* string_ = nullptr;  // the string being read
    std::string_view number_;           // the number being read, as written
};

// "UTF-16" or "UTF-32" for a text in one of them, by its byte order mark or,
// without one, by the zero bytes beside its first character (JSON text starts
// with one below 128); empty for any other text.
std::string_view WideEncodingOf(std::string_view text) {
    const auto starts = [&](std::string_view bytes) {
        return text.substr(0, bytes.size()) == bytes;
    };
    using namespace std::string_view_literals;
    if (starts("\xFF\xFE\0\0"sv) || starts("\0\0\xFE\xFF"sv)) return "UTF-32";
    if (starts("\xFF\xFE"sv) || starts("\xFE\xFF"sv)) return "UTF-16";
    if (text.size() >= 4 && text[0] != '\0' && text.substr(1, 3) == "\0\0\0"sv) return "UTF-32";
    if (text.size() >= 4 && text.substr(0, 3) == "\0\0\0"sv && text[3] != '\0') return "UTF-32";
    if (text.size() >= 2 && (text[0] == '\0') != (text[1] == '\0')) return "UTF-16";
    return {};
}

}  // namespace

namespace {

// The first file problem `checkFiles` found, as the manifest's error; empty when none.
std::string FileProblem(FrameFileCheck& checkFiles, const FramePlaces& places) {
    try {
        return checkFiles.FirstProblem([&places](std::size_t frame) { return places(frame); });
    } catch (const std::bad_alloc&) {
        return places.shownName + ": not enough memory to check its frames' files";
    } catch (const std::exception& failure) {  // a path the system can't take
        return places.shownName + ": cannot be read: " + failure.what();
    }
}

ParsedManifest ParseManifestText(std::string_view text, const std::string& shownName,
                                 const std::filesystem::path& folder, FrameFileCheck* checkFiles) {
    ParsedManifest result;
    if (const std::string_view encoding = WideEncodingOf(text); !encoding.empty()) {
        result.error = shownName + " is " + std::string(encoding) + ": save it as UTF-8";
        return result;
    }
    const char* reached = text.data();
    ManifestEvents events(text, shownName, folder, &reached);
    try {
        json::sax_parse(TrackedIterator(text.data(), &reached),
                        TrackedIterator(text.data() + text.size(), &reached), &events);
    } catch (const std::bad_alloc&) {
        std::size_t frames = 0;
        for (const AnimationSource& animation : events.animations)
            frames += animation.frames.size();
        result.error = shownName + ": not enough memory to hold what its " +
                       std::to_string(text.size()) + " bytes list (it ran out after " +
                       std::to_string(frames) + " frames)";
        return result;
    } catch (const std::exception& problem) {  // a path the system can't take
        result.error = shownName + ": cannot be read: " + problem.what();
        return result;
    }
    if (const auto& first = events.syntax ? events.syntax : events.duplicate) {
        result.error = events.PlaceOf(first->offset, false) + first->message;
        return result;
    }

    // The files named before any problem of the text were looked at as they
    // were named; one that can't be read is told first, as the text is read in order.
    if (events.problem) {  // a frame whose file the problem kept from being named
        for (AnimationSource& animation : events.animations)
            std::erase_if(animation.frames, [](const FrameSource& f) { return f.path.empty(); });
    }
    if (checkFiles) {
        FramePlaces& places = result.places;
        places.shownName = shownName;
        places.files = std::move(events.fileAt);
        places.fromFolder = std::move(events.fromFolder);
        for (const AnimationSource& animation : events.animations)
            places.firstAfter.push_back((places.firstAfter.empty() ? 0 : places.firstAfter.back()) +
                                        animation.frames.size());
        // The text's own problem is told only once no file named before it is at fault.
        if (events.problem) {
            checkFiles->LookAt(events.animations);
            result.error = FileProblem(*checkFiles, places);
        }
    }

    if (result.error.empty() && events.problem)
        result.error = events.PlaceOf(events.problem->offset, false) + events.problem->message;
    if (result.ok()) result.animations = std::move(events.animations);
    return result;
}

}  // namespace

std::string FramePlaces::operator()(std::size_t frame) const {
    const auto a = static_cast<std::size_t>(
        std::upper_bound(firstAfter.begin(), firstAfter.end(), frame) - firstAfter.begin());
    const std::size_t f = frame - (a == 0 ? 0 : firstAfter[a - 1]);
    const TextPosition at = files[frame];
    const std::string frames = shownName + ":" + std::to_string(at.line) + ":" +
                               std::to_string(at.column) + ": animations[" + std::to_string(a) +
                               "].frames";
    if (fromFolder[a]) return frames + ": ";
    return frames + "[" + std::to_string(f) + "].file: ";
}

ParsedManifest ParseManifest(std::string_view text, const std::string& shownName,
                             const std::filesystem::path& folder, FrameFileCheck* checkFiles) {
    ParsedManifest result = ParseManifestText(text, shownName, folder, checkFiles);
    // The message may quote the manifest's own bytes (a frame's file name, a
    // folder's listing): escaped, they can neither drive a terminal nor split it.
    result.error = base::EscapedText(result.error);
    return result;
}

std::string TellFileProblem(FrameFileCheck& checkFiles, const FramePlaces& places) {
    return base::EscapedText(FileProblem(checkFiles, places));
}

}  // namespace quenfrel::project
