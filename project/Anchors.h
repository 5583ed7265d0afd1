// Anchors: a frame's center given relative to its size, by name
// ("bottom-center") or as percentages of the width from the left edge and of
// the height up from the bottom edge ("50%,0%").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pipeline/Sources.h"

namespace quenfrel::project {

// "center" may be spelt the British way in every name: "bottom-centre".
inline constexpr std::string_view kCenterWord = "center";
inline constexpr std::string_view kCentreWord = "centre";

// The anchor, or nothing with `reason` telling what the text should be. The
// names may be spelt with kCentreWord as well.
std::optional<pipeline::FrameAnchor> ParseAnchor(std::string_view text, std::string& reason);

// The anchor as ParseAnchor reads it: its name ("bottom-center") when it has
// one, else its percentages ("25%,0%").
std::string AnchorText(pipeline::FrameAnchor anchor);

// The names, for usage texts: "top-left, top-center, ...".
std::string AnchorNames();
std::vector<std::string_view> AnchorNameList();

}  // namespace quenfrel::project
