// A picture that can draw any of its rows, top to bottom, on demand, so that a
// picture far larger than what it shows is written without being held.
#pragma once

#include <span>

#include "picture/RgbaImage.h"

namespace quenfrel::picture {

class RowPicture {
public:
    virtual ~RowPicture() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // `row` holds Width() transparent pixels.
    virtual void DrawRow(int y, std::span<Rgba> row) const = 0;
};

}  // namespace quenfrel::picture
