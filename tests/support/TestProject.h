// A project's records kept apart from any window, for tests and benchmarks: the
// window builds its ProjectView from its tree, the build from its sources.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/Project.h"
#include "model/Records.h"

namespace quenfrel::test {

// Owns the records of a project kept apart from any window, in creation order.
class Project {
public:
    // Appends an animation after the last one; returns its position.
    std::size_t AppendAnimation(std::int32_t blockNumber) {
        auto& added = animations_.emplace_back();
        added.info = std::make_unique<AnimInfo>();
        added.info->blockNumber = blockNumber;
        return animations_.size() - 1;
    }

    // Appends a frame after the last frame of animation `animation`.
    FrameInfo& AppendFrame(std::size_t animation, FrameInfo frame) {
        auto& frames = animations_.at(animation).frames;
        return *frames.emplace_back(std::make_unique<FrameInfo>(std::move(frame)));
    }

    std::size_t AnimationCount() const { return animations_.size(); }
    AnimInfo& Animation(std::size_t animation) { return *animations_.at(animation).info; }
    FrameInfo& Frame(std::size_t animation, std::size_t frame) {
        return *animations_.at(animation).frames.at(frame);
    }
    std::size_t FrameCount(std::size_t animation) const {
        return animations_.at(animation).frames.size();
    }

    ProjectView View() {
        ProjectView view;
        view.reserve(animations_.size());
        for (auto& animation : animations_) {
            AnimationView& entry = view.emplace_back();
            entry.anim = animation.info.get();
            for (auto& frame : animation.frames) entry.frames.push_back(frame.get());
        }
        return view;
    }

private:
    struct Entry {
        std::unique_ptr<AnimInfo> info;
        std::vector<std::unique_ptr<FrameInfo>> frames;
    };
    std::vector<Entry> animations_;
};
}  // namespace quenfrel::test
