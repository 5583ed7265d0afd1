// What the window keeps of each tree item beside the records the writer reads:
// an animation's name, and the file a frame's picture came from. The tree's
// item data points at the records (AnimInfo, FrameInfo) inside these.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/Records.h"

struct AnimationItem : quenfrel::AnimInfo {
    std::string name;  // as typed, in the window's code page
};

// Owns its bitmap.
struct FrameItem : quenfrel::FrameInfo {
    FrameItem() = default;
    FrameItem(const FrameItem&) = delete;
    FrameItem& operator=(const FrameItem&) = delete;
    ~FrameItem() {
        if (hBitmap) ::DeleteObject(static_cast<HBITMAP>(hBitmap));
    }

    // The picture's file; empty for a frame drawn from a patch, which has none.
    std::wstring file;
};

// A project read from a file, before it takes the tree's place.
struct StagedFrame {
    std::unique_ptr<FrameItem> frame;
    std::string text;  // the item's text
};
struct StagedAnimation {
    std::string name;
    std::int32_t blockNumber = 0;
    std::vector<StagedFrame> frames;
};
