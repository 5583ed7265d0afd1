// What the window keeps of each tree item beside the records the writer reads:
// an animation's name, and the file a frame's picture came from. The tree's
// item data points at the records (AnimInfo, FrameInfo) inside these.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/Records.h"

struct AnimationItem : quenfrel::AnimInfo {
    std::string name;  // as typed, in the window's code page
    // The palette of the patch entry the animation was opened from, for as long
    // as its frames are as they were opened: written again, its colours keep
    // their slots, so the entry's bytes stay the same whatever order the patch
    // gave its colours. Gone once a frame is added, moved or deleted.
    std::optional<quenfrel::Palette> openedPalette;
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
    std::optional<quenfrel::Palette> palette;  // from a patch
    std::vector<StagedFrame> frames;
};
