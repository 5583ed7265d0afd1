/*
 * Turns a list of animations into manifest text in two steps. The data is first built as an
 * ordered JSON tree, whose keys keep the order they were added in, and a recursive pass then
 * prints that tree, since the library's own dump can't mix broken and unbroken lines.
 */
#include "project/ManifestWriter.h"

#include <nlohmann/json.hpp>

#include "project/Anchors.h"

namespace quenfrel::project {

namespace {

using ordered_json = nlohmann::ordered_json;

ordered_json CenterOrAnchor(ordered_json object, const std::optional<pipeline::FrameCenter>& center,
                            const std::optional<pipeline::FrameAnchor>& anchor) {
    // An absent value adds no key, so a frame without its own still takes the animation's when
    // read back.
    if (center) object["center"] = {{"x", center->x}, {"y", center->y}};
    if (anchor) object["anchor"] = AnchorText(*anchor);
    return object;
}

std::string Indent(int depth) {
    return std::string(2 * static_cast<std::size_t>(depth), ' ');
}

// The root object and every array one member a line; the other objects on one
// line each.
void Lay(const ordered_json& value, int depth, std::string& out) {
    if (value.is_object()) {
        const bool root = depth == 0;
        out += root ? "{\n" : "{";
        bool first = true;
        for (const auto& [key, member] : value.items()) {
            if (!first) out += root ? ",\n" : ", ";
            first = false;
            if (root) out += Indent(1);
            // Dumping the key as a JSON value quotes and escapes it.
            out += ordered_json(key).dump() + ": ";
            // An object within a line passes its own depth on, so the "frames" of an animation at
            // depth 2 puts its items at depth 3 (six spaces) and its "]" at four.
            Lay(member, root ? 1 : depth, out);
        }
        out += root ? "\n}" : "}";
    } else if (value.is_array() && !value.empty()) {
        out += "[\n";
        for (std::size_t i = 0; i < value.size(); ++i) {
            out += Indent(depth + 1);
            Lay(value[i], depth + 1, out);
            out += i + 1 < value.size() ? ",\n" : "\n";
        }
        out += Indent(depth) + "]";
    } else {
        // Scalars land here, and so does an empty array, which stays "[]" on its line.
        out += value.dump();
    }
}

}  // namespace

std::string ManifestText(const std::vector<pipeline::AnimationSource>& animations) {
    ordered_json list = ordered_json::array();
    for (const pipeline::AnimationSource& animation : animations) {
        ordered_json entry = {{"name", animation.name}, {"block", animation.blockNumber}};
        entry = CenterOrAnchor(std::move(entry), animation.center, animation.anchor);
        ordered_json frames = ordered_json::array();
        for (const pipeline::FrameSource& frame : animation.frames)
            frames.push_back(CenterOrAnchor({{"file", frame.path}}, frame.center, frame.anchor));
        // Added last, so that "frames" follows the short keys and closes the animation's line.
        entry["frames"] = std::move(frames);
        list.push_back(std::move(entry));
    }
    std::string text;
    Lay(ordered_json{{"animations", std::move(list)}}, 0, text);
    return text + "\n";
}

}  // namespace quenfrel::project
