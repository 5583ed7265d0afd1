// The project as the encoder and the writer see it: the animations in order, each
// with its AnimInfo and its frames in order. The window builds this view from its
// tree at the moment of writing; tests keep the records in a test::Project.
#pragma once

#include <vector>

#include "model/Records.h"

namespace quenfrel {

struct AnimationView {
    AnimInfo* anim = nullptr;
    std::vector<FrameInfo*> frames;
};

using ProjectView = std::vector<AnimationView>;

}  // namespace quenfrel
