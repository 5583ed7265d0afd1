// CStatic: a static control; here, one that shows a bitmap. A static of style
// SS_BITMAP takes the size of each bitmap set into it.
#pragma once

#include "framework/CWnd.h"

class CStatic : public CWnd {
public:
    // Shows `bitmap` (nothing for null); gives the bitmap shown before. The
    // control never owns the bitmap.
    HBITMAP SetBitmap(HBITMAP bitmap) {
        return reinterpret_cast<HBITMAP>(
            SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
    }
    HBITMAP GetBitmap() const {
        return reinterpret_cast<HBITMAP>(SendMessage(STM_GETIMAGE, IMAGE_BITMAP, 0));
    }
};
