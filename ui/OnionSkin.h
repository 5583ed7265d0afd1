// The onion skin: a frame drawn over the frame before it, both on the same
// center, the one before faint, so that the two can be lined up by eye. The
// transparent pixels of either (white, black and the colours near them) show
// white.
#pragma once

#include <windows.h>

#include "model/Records.h"

struct OnionSkinPicture {
    HBITMAP bitmap = nullptr;  // the caller's to delete; null when it can't be drawn
    RECT box{};                // the picture's edges as offsets from the center
};

// Null when either bitmap can't be read, or the two together would be too
// large a picture to hold.
OnionSkinPicture DrawOnionSkin(HWND window, const quenfrel::FrameInfo& frame,
                               const quenfrel::FrameInfo& under);
