/*
 * Turns anchor texts into percentages and back through one table of names. ParseAnchor looks the
 * text up there first and only then reads it as two percentages, each checked by Percent;
 * AnchorText goes the other way. The name lists come from the same table, so a name added to it is
 * parsed, written and listed alike.
 */
#include "project/Anchors.h"

#include <array>

#include "base/NumberParsing.h"

namespace quenfrel::project {

using pipeline::FrameAnchor;

namespace {

struct NamedAnchor {
    std::string_view name;
    FrameAnchor anchor;
};

// Each pair is X then Y, and Y counts up from the bottom edge, so the top names have 100. The
// order here is the order in which the names are listed.
constexpr std::array kNamed{
    NamedAnchor{"top-left", {0, 100}},     NamedAnchor{"top-center", {50, 100}},
    NamedAnchor{"top-right", {100, 100}},  NamedAnchor{"center-left", {0, 50}},
    NamedAnchor{"center", {50, 50}},       NamedAnchor{"center-right", {100, 50}},
    NamedAnchor{"bottom-left", {0, 0}},    NamedAnchor{"bottom-center", {50, 0}},
    NamedAnchor{"bottom-right", {100, 0}},
};

constexpr int kMaxPercent = 10000;

std::optional<int> Percent(std::string_view text, std::string& reason) {
    // The test for empty text must come first, as back() needs at least one character.
    if (text.empty() || text.back() != '%') {
        // Appended rather than added: GCC 12 warns falsely on "literal" + string.
        reason = std::string("\"").append(text).append("\" is not a percentage such as 50%");
        return std::nullopt;
    }
    const auto value = base::ParseInt32(text.substr(0, text.size() - 1), reason);
    if (!value) return std::nullopt;
    // Both bounds are themselves allowed: 10000% passes, 10001% does not.
    if (*value < -kMaxPercent || *value > kMaxPercent) {
        reason = std::string(text) + " lies beyond -10000% to 10000%";
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

}  // namespace

std::optional<pipeline::FrameAnchor> ParseAnchor(std::string_view text, std::string& reason) {
    std::string name(text);
    // Only the copy is respelt, so "top-centre" is looked up as "top-center". The loop ends
    // because the new spelling does not contain the old one.
    for (std::size_t at; (at = name.find(kCentreWord)) != std::string::npos;)
        name.replace(at, kCentreWord.size(), kCenterWord);
    for (const NamedAnchor& named : kNamed) {
        if (named.name == name) return named.anchor;
    }
    // Splits at the first comma: "25%,0%" gives "25%" and "0%", and any later comma falls into the
    // Y part, percent sign and all.
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) {
        reason = "expected one of " + AnchorNames() + ", or X%,Y%";
        return std::nullopt;
    }
    const auto x = Percent(text.substr(0, comma), reason);
    if (!x) return std::nullopt;
    const auto y = Percent(text.substr(comma + 1), reason);
    if (!y) return std::nullopt;
    return FrameAnchor{*x, *y};
}

std::string AnchorNames() {
    std::string names;
    for (std::string_view name : AnchorNameList()) {
        if (!names.empty()) names += ", ";
        names += name;
    }
    return names;
}

std::vector<std::string_view> AnchorNameList() {
    std::vector<std::string_view> names;
    for (const NamedAnchor& named : kNamed) names.push_back(named.name);
    return names;
}

std::string AnchorText(pipeline::FrameAnchor anchor) {
    for (const NamedAnchor& named : kNamed) {
        // Both values must match, so an anchor given as "50%,0%" is written back as
        // "bottom-center".
        if (named.anchor.xPercent == anchor.xPercent && named.anchor.yPercent == anchor.yPercent)
            return std::string(named.name);
    }
    return std::to_string(anchor.xPercent) + "%," + std::to_string(anchor.yPercent) + "%";
}

}  // namespace quenfrel::project
