// A patch of animations whose frames differ in size and center, so that only
// a canvas that places each frame by its own center lines them up.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "model/Project.h"
#include "tests/support/RandomSprite.h"
#include "tests/support/TestPatches.h"
#include "tests/support/TestProject.h"

namespace quenfrel::test {

struct SpritePatch {
    std::vector<Picture> pictures;  // the frames' pixels; the project points into them
    std::vector<std::uint8_t> bytes;
};

inline SpritePatch PatchOfSprites(unsigned seed, int animations, int frames) {
    std::mt19937 random(seed);
    SpritePatch patch;
    patch.pictures.reserve(static_cast<std::size_t>(animations * frames));
    Project project;
    std::uniform_int_distribution<int> shift(-12, 12);
    for (int anim = 0; anim < animations; ++anim) {
        project.AppendAnimation(anim == 1 ? -3 : 40 + anim);
        for (int f = 0; f < frames; ++f) {
            Picture& picture = patch.pictures.emplace_back(RandomSprite(random));
            FrameInfo frame = FrameOf(picture);
            frame.centerX = static_cast<std::int16_t>(frame.centerX + shift(random));
            frame.centerY = static_cast<std::int16_t>(frame.centerY + shift(random));
            project.AppendFrame(static_cast<std::size_t>(anim), std::move(frame));
        }
    }
    patch.bytes = WriteProject(project);
    return patch;
}

}  // namespace quenfrel::test
