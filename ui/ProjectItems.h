// What the window keeps of each tree item beside the records the writer reads:
// an animation's name, and the file a frame's picture came from. The tree's
// item data points at the records (AnimInfo, FrameInfo) inside these.
#pragma once

#include <windows.h>

#include <string>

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
