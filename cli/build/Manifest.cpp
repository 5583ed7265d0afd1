/*
 * Turns a manifest's text into animation arguments, or into one error message that starts with a
 * place. ParseManifest goes through the text in stages: SyntaxCheck finds a syntax error,
 * json::parse builds the document, JsonPlaces finds the places and repeated keys, and Reader
 * checks the values and collects the animations. Reader throws a Problem at the first value it
 * can't take; ParseManifest catches it and looks up its line and column. The later stages rely on
 * the earlier ones having passed.
 */
#include "cli/build/Manifest.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <sstream>

#include "build/Utf8Path.h"
#include "cli/build/JsonPlaces.h"
#include "cli/system/InputFiles.h"
#include "cli/system/NumberParsing.h"

namespace quenfrel::cli {

namespace {

using nlohmann::json;

struct SyntaxError {
    // A byte offset into the text, counted from 0.
    std::size_t offset = 0;
    std::string message;
};

// Sees the text through without keeping it, for the place of the first syntax
// error: the parser tells the place only to a SAX handler.
class SyntaxCheck : public json::json_sax_t {
public:
    // Returning true tells the parser to go on; this and the handlers below drop what they are
    // given.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }

    // Returning false ends the parse. `error` is set only here, so it stays empty when the text
    // was accepted.
    bool parse_error(std::size_t position, const std::string& lastToken,
                     const nlohmann::detail::exception& problem) override {
        error = SyntaxError{Offset(position, lastToken, problem), Describe(problem)};
        return false;
    }

    std::optional<SyntaxError> error;

private:
    // `position` counts the bytes read, the one the parser stopped at included.
    // A number too large for a double is found once it was read whole: point at its start.
    static std::size_t Offset(std::size_t position, const std::string& lastToken,
                              const nlohmann::detail::exception& problem) {
        // In [1e999] six bytes are read when the number ends; 6 less the token's 5 gives offset 1,
        // where the number starts.
        if (problem.id == kNumberOverflow && position >= lastToken.size())
            return position - lastToken.size();
        // The parser's count starts at 1 and offsets at 0; a count of 0 must not wrap around.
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
};

// A problem with a value of the manifest, at the value or, for a key that
// doesn't belong, at the key.
struct Problem {
    // Looked up in JsonPlaces by Reader::OffsetOf once the problem is caught, so it must be built
    // with PointerTo.
    std::string pointer;
    bool atKey = false;
    std::string message;
};

// A key of an object, by its JSON pointer and by the name messages give it.
struct Member {
    // For example "/animations/0/block", with the label "animations[0].block".
    std::string pointer;
    std::string label;
};

// Walks the parsed document and checks each value before using it. It holds references and a view
// to what the caller owns, so the text, name, document, places and folder must outlive it.
// Animations is meant to be called once, since named_ keeps growing.
class Reader {
public:
    Reader(std::string_view text, const std::string& shownName, const json& document,
           const JsonPlaces& places, const std::filesystem::path& folder)
        : text_(text),
          shownName_(shownName),
          document_(document),
          places_(places),
          folder_(folder) {}

    std::vector<AnimationArgument> Animations() {
        const json& root = CheckObject(document_, "", "the manifest", {"animations"}, {},
                                       "an object with \"animations\"");
        const Member animations{PointerTo("", "animations"), "animations"};
        // at() finds the key, as CheckObject has thrown already if it was absent.
        const json& list = root.at("animations");
        if (!list.is_array()) Fail(animations, "must be an array of animations");
        std::vector<AnimationArgument> result;
        for (std::size_t i = 0; i < list.size(); ++i)
            result.push_back(Animation(list[i], Element(animations, i)));
        return result;
    }

    // The frames whose files the manifest named, up to where it was read.
    const AnimationArgument& FramesNamed() const { return named_; }

    // A value without a recorded place counts as standing at the start of the text. The values
    // read here lie at most six containers deep, within the 32 levels JsonPlaces records.
    std::size_t OffsetOf(const Problem& problem) const {
        const JsonPlace* place = places_.Find(problem.pointer);
        if (!place) return 0;
        return problem.atKey && place->keyBegin != std::string_view::npos ? place->keyBegin
                                                                          : place->begin;
    }

private:
    // Checks name, block and frames in this order, whatever their order in the text, so with
    // several problems the one told need not be the first in the file.
    AnimationArgument Animation(const json& value, const Member& at) {
        const json& object = CheckObject(value, at.pointer, at.label, {"name", "block", "frames"},
                                         {}, "an object with \"name\", \"block\" and \"frames\"");
        AnimationArgument animation;
        // Asked for after the frames, this place would lie behind the last one and make positions_
        // count again from the start of the text.
        const std::string where = PlaceOf(at);  // before the frames': places are found in order
        const Member name = Key(at, "name");
        if (!object.at("name").is_string()) Fail(name, "must be a string");
        animation.name = object.at("name").get<std::string>();
        animation.blockNumber = WholeNumber<std::int32_t>(object.at("block"), Key(at, "block"));
        const Member frames = Key(at, "frames");
        const json& list = object.at("frames");
        if (!list.is_array()) Fail(frames, "must be an array of frames");
        for (std::size_t i = 0; i < list.size(); ++i)
            animation.frames.push_back(Frame(list[i], Element(frames, i)));
        // Gives, for instance, "m.json:1:17: animation Walk (block 12)", the line and column being
        // those of the animation's opening brace.
        animation.place = where + "animation " + animation.name + " (block " +
                          std::to_string(animation.blockNumber) + ")";
        return animation;
    }

    FrameArgument Frame(const json& value, const Member& at) {
        const json& object = CheckObject(value, at.pointer, at.label, {"file"}, {"center"},
                                         "an object with \"file\" and, if wanted, \"center\"");
        const Member file = Key(at, "file");
        if (!object.at("file").is_string()) Fail(file, "must be a string");
        const std::string name = object.at("file").get<std::string>();
        if (name.empty()) Fail(file, "is empty");
        FrameArgument frame;
        // A relative name is taken from the manifest's folder; an absolute one replaces the
        // folder, as the path operator / does.
        frame.path = Utf8FromPath(folder_ / PathFromUtf8(name));
        frame.place = PlaceOf(file) + file.label + ": ";
        // Noted before the center is read, so that the file of a frame with a bad center is still
        // among those ParseManifest checks.
        named_.frames.push_back({frame.path, std::nullopt, frame.place});
        if (object.contains("center"))
            frame.center = Center(object.at("center"), Key(at, "center"));
        return frame;
    }

    FrameCenter Center(const json& value, const Member& at) {
        CheckObject(value, at.pointer, at.label, {"x", "y"}, {}, "an object with \"x\" and \"y\"");
        return FrameCenter{WholeNumber<std::int16_t>(value.at("x"), Key(at, "x")),
                           WholeNumber<std::int16_t>(value.at("y"), Key(at, "y"))};
    }

    // Checks that `value` is an object, then that its keys are the ones it takes:
    // a stray key first, since it is often a required one misspelt.
    const json& CheckObject(const json& value, const std::string& pointer, const std::string& label,
                            std::initializer_list<std::string_view> required,
                            std::initializer_list<std::string_view> optional,
                            std::string_view shape) {
        const Member at{pointer, label};
        if (!value.is_object()) Fail(at, "must be " + std::string(shape));
        // The document iterates its keys in sorted order, not in that of the text. Each stray key
        // is therefore kept with its offset and the smallest offset wins: with "zeta" written
        // before "alpha", "zeta" is told.
        std::vector<std::pair<std::size_t, std::string>> stray;
        for (const auto& item : value.items()) {
            const std::string& key = item.key();
            const auto known = [&key](std::string_view name) { return name == key; };
            if (std::none_of(required.begin(), required.end(), known) &&
                std::none_of(optional.begin(), optional.end(), known)) {
                const JsonPlace* place = places_.Find(PointerTo(pointer, key));
                stray.emplace_back(place ? place->keyBegin : 0, key);
            }
        }
        if (!stray.empty()) {
            const std::string& key = std::min_element(stray.begin(), stray.end())->second;
            throw Problem{
                PointerTo(pointer, key), true,
                label + ": unknown key " + json(key).dump() + "; it must be " + std::string(shape)};
        }
        // The first one missing in the order of the list is told, after stray keys have been ruled
        // out.
        for (std::string_view key : required) {
            if (!value.contains(key)) Fail(at, "has no \"" + std::string(key) + "\"");
        }
        return value;
    }

    // A whole number of the type's range, written as one: 12, not 12.0 or 1.2e1.
    template <typename Int>
    Int WholeNumber(const json& value, const Member& at) {
        // A string such as "12" stops here. The number is then parsed again from its own
        // characters in the text, because the parsed value no longer shows how it was written.
        if (!value.is_number()) Fail(at, "must be a whole number");
        const JsonPlace* place = places_.Find(at.pointer);
        const std::string_view written =
            place ? text_.substr(place->begin, place->end - place->begin) : std::string_view();
        std::string reason;
        std::optional<Int> number;
        // Only the size of Int picks the parser: two bytes take ParseInt16, anything else
        // ParseInt32. Another integer type would need a branch of its own.
        if constexpr (sizeof(Int) == sizeof(std::int16_t)) {
            number = ParseInt16(written, reason);
        } else {
            number = ParseInt32(written, reason);
        }
        // The reason comes from the number parser, so it is set off with a colon where the other
        // messages run on from the label.
        if (!number) Fail(at, reason, ": ");
        return *number;
    }

    // Only builds the names; it doesn't check that the object has the key.
    static Member Key(const Member& object, std::string_view key) {
        return {PointerTo(object.pointer, key), object.label + "." + std::string(key)};
    }
    static Member Element(const Member& array, std::size_t index) {
        return {PointerTo(array.pointer, index), array.label + "[" + std::to_string(index) + "]"};
    }

    // Never returns, so the code after a failed check can take the value as checked.
    [[noreturn]] static void Fail(const Member& at, const std::string& message,
                                  std::string_view joint = " ") {
        throw Problem{at.pointer, false, at.label + std::string(joint) + message};
    }

    // "FILE:LINE:COLUMN: " of the value.
    std::string PlaceOf(const Member& at) {
        // Goes through positions_, which is quick as long as the places are asked for in the order
        // of the text.
        const JsonPlace* place = places_.Find(at.pointer);
        const TextPosition position = positions_.Of(place ? place->begin : 0);
        return shownName_ + ":" + std::to_string(position.line) + ":" +
               std::to_string(position.column) + ": ";
    }

    std::string_view text_;
    const std::string& shownName_;
    const json& document_;
    const JsonPlaces& places_;
    const std::filesystem::path& folder_;
    // Built from text_, so it must stay declared after it.
    TextPositions positions_{text_};
    // Serves only as a list of frames: each has its path and place but no center, and name and
    // block number are left unset.
    AnimationArgument named_;
};

std::string AtPlace(const std::string& shownName, std::string_view text, std::size_t offset,
                    const std::string& message) {
    const TextPosition position = PositionOf(text, offset);
    return shownName + ":" + std::to_string(position.line) + ":" + std::to_string(position.column) +
           ": " + message;
}

}  // namespace

ParsedManifest ParseManifest(std::string_view text, const std::string& shownName,
                             const std::filesystem::path& folder) {
    ParsedManifest result;
    SyntaxCheck check;
    json::sax_parse(text, &check);
    if (check.error) {
        result.error = AtPlace(shownName, text, check.error->offset, check.error->message);
        return result;
    }
    // Throws on text it can't parse and stands outside the try below, so the syntax check has to
    // come first.
    const json document = json::parse(text);
    const JsonPlaces places(text);
    // The document holds one value for each key, so a repeated key can be seen only in the text.
    if (const auto& duplicate = places.Duplicate()) {
        const TextPosition first = PositionOf(text, duplicate->first);
        result.error = AtPlace(
            shownName, text, duplicate->second,
            "the key " + json(duplicate->key).dump() + " appears twice in one object (first at " +
                std::to_string(first.line) + ":" + std::to_string(first.column) + ")");
        return result;
    }
    // Made outside the try, because the handler still asks it for the frames named and for the
    // problem's offset.
    Reader reader(text, shownName, document, places, folder);
    try {
        result.animations = reader.Animations();
        // The files are checked once all are known, on a few threads; a file
        // named before a problem of the text is told first, as read in order.
        result.error = FirstFrameFileProblem({reader.FramesNamed()}, true, {});
    } catch (const Problem& problem) {
        // An exception thrown inside a handler isn't caught by the handlers next to it, so this
        // second check needs a try of its own.
        try {
            result.error = FirstFrameFileProblem({reader.FramesNamed()}, true, {});
        } catch (const std::exception& failure) {
            result.error = shownName + ": cannot be read: " + failure.what();
        }
        // The problem of the text is told only when the files named before it gave none.
        if (result.error.empty())
            result.error = AtPlace(shownName, text, reader.OffsetOf(problem), problem.message);
    } catch (const std::exception& problem) {  // a path the system can't take, memory
        result.error = shownName + ": cannot be read: " + problem.what();
    }
    // The animations are already stored when a frame file turns out bad; clearing them keeps a
    // failed result from carrying a list.
    if (!result.ok()) result.animations.clear();
    return result;
}

ParsedManifest ReadManifest(const std::string& path) {
    ParsedManifest result;
    std::string problem;
    const std::optional<std::string> text = ReadInputFile(path, "a manifest", problem);
    if (!text) {
        result.error = path + ": " + problem;
        return result;
    }
    // "art/m.json" gives the folder "art"; a bare "m.json" gives an empty one, so its frames are
    // looked for from the working directory.
    return ParseManifest(*text, path, PathFromUtf8(path).parent_path());
}

}  // namespace quenfrel::cli
