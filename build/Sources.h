// What a build is made of, wherever it was described: the animations in patch
// order, each with its block number and its frames in order, each frame a
// picture file and, when given, its center.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quenfrel::build {

struct FrameCenter {
    std::int16_t x = 0;
    std::int16_t y = 0;
};

struct FrameSource {
    std::string path;                   // UTF-8
    std::optional<FrameCenter> center;  // the default center of the picture when absent
    // Where a manifest names the file, as messages about it start:
    // "walk.json:3:5: animations[0].frames[1].file: "; empty on the command line.
    std::string place{};
};

struct AnimationSource {
    std::string name;  // labels the animation in messages; not part of the patch
    std::int32_t blockNumber = 0;
    std::vector<FrameSource> frames;
    // How warnings name the animation where it was given, as in
    // "walk.json:3:5: animation Walk (block 12)" or "--anim Walk:12".
    std::string place;
};

}  // namespace quenfrel::build
