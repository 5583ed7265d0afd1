#include "picture/RleDecoder.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "model/Colour.h"

namespace quenfrel::picture {
namespace {

// How many of the integers in [from, to) are even; from >= 0.
std::int64_t Evens(std::int64_t from, std::int64_t to) {
    return to <= from ? 0 : (to + 1) / 2 - (from + 1) / 2;
}

// The painter keeps the position; rows are counted from the bottom as stored.
class RlePainter {
public:
    RlePainter(const BmpHeader& header, const ColourTable& palette, const BandRule& rule,
               WindowedPicture& picture)
        : width_(header.width),
          height_(header.height),
          left_(picture.window.left),
          right_(picture.window.left + picture.window.width),
          top_(picture.window.top),
          bottom_(picture.window.top + picture.window.height),
          palette_(palette),
          picture_(picture),
          keepBlack_(rule.keepBlack) {
        for (std::size_t i = 0; i < palette.size(); ++i)
            opaque_[i] = IsDrawn(ColourToRgb555(palette[i]), rule) ? 1 : 0;
    }

    bool Finished() const { return line_ >= height_; }

    // `count` pixels from here, alternating the indexes `even` and `odd`.
    void Run(unsigned count, unsigned even, unsigned odd) {
        const std::int64_t start = x_;
        x_ += count;
        if (line_ >= height_ || start >= width_) return;
        const std::int64_t end = std::min<std::int64_t>(x_, width_);
        const std::int64_t y = height_ - 1 - line_;
        std::int64_t inFrom = end, inTo = end;  // the part in the window
        if (y >= top_ && y < bottom_) {
            inFrom = std::clamp(start, left_, right_);
            inTo = std::clamp(end, left_, right_);
            if (inFrom < inTo) {
                std::uint32_t* row = picture_.held.pixels.data() +
                                     static_cast<std::size_t>(y - top_) * (right_ - left_) - left_;
                for (std::int64_t x = inFrom; x < inTo; ++x)
                    row[x] = palette_[((x - start) % 2 == 0 ? even : odd) & 0xFF];
            } else {
                inFrom = inTo = end;
            }
        }
        // Outside the window: [start, inFrom) and [inTo, end), counted by parity.
        std::int64_t evens = Evens(0, inFrom - start) + Evens(inTo - start, end - start);
        std::int64_t all = (inFrom - start) + (end - inTo);
        picture_.opaqueOutside += static_cast<std::uint64_t>(evens * opaque_[even & 0xFF] +
                                                             (all - evens) * opaque_[odd & 0xFF]);
        paintedOutside_ += static_cast<std::uint64_t>(all);
    }
    // The pixels outside the window that no run reached are black, which a rule
    // that keeps black draws: counted once the runs end.
    void CountUnpaintedOutside() {
        if (!keepBlack_) return;
        const auto all = static_cast<std::uint64_t>(width_ * height_);
        const auto inside = static_cast<std::uint64_t>((right_ - left_) * (bottom_ - top_));
        picture_.opaqueOutside += all - inside - paintedOutside_;
    }
    void EndLine() {
        x_ = 0;
        ++line_;
    }
    void Move(unsigned dx, unsigned dy) {
        x_ += dx;
        line_ += dy;
    }

private:
    std::int64_t width_;
    std::int64_t height_;
    std::int64_t left_, right_, top_, bottom_;
    const ColourTable& palette_;
    WindowedPicture& picture_;
    const bool keepBlack_;
    std::array<std::int64_t, 256> opaque_{};
    std::uint64_t paintedOutside_ = 0;
    std::int64_t x_ = 0;
    std::int64_t line_ = 0;
};

// Paints the stream's steps until its end, or the picture's, or the file's.
void PaintSteps(ByteCursor& reader, bool four, RlePainter& painter) {
    // Every step consumes at least two bytes, so the loop ends with the file.
    while (!painter.Finished()) {
        const std::optional<std::span<const std::uint8_t>> step = reader.ReadBytes(2);
        if (!step) return;
        const unsigned count = (*step)[0];
        const unsigned value = (*step)[1];
        if (count > 0) {  // a run of one index (RLE4: two alternating indexes)
            if (four)
                painter.Run(count, value >> 4, value & 0xF);
            else
                painter.Run(count, value, value);
            continue;
        }
        switch (value) {
            case 0:
                painter.EndLine();
                break;
            case 1:
                return;  // end of bitmap
            case 2: {
                const std::optional<std::span<const std::uint8_t>> delta = reader.ReadBytes(2);
                if (!delta) return;
                painter.Move((*delta)[0], (*delta)[1]);
                break;
            }
            default: {  // `value` indexes stored literally, padded to a 16-bit boundary
                const std::size_t bytes = four ? (value + 1) / 2 : value;
                const std::optional<std::span<const std::uint8_t>> literal =
                    reader.ReadBytes(bytes);
                if (!literal) return;
                for (unsigned i = 0; i < value; ++i) {
                    const unsigned index =
                        four ? (i % 2 == 0 ? (*literal)[i / 2] >> 4 : (*literal)[i / 2] & 0xF)
                             : (*literal)[i];
                    painter.Run(1, index, index);
                }
                if (bytes % 2 == 1) reader.SkipTo(reader.Offset() + 1);
                break;
            }
        }
    }
}

}  // namespace

void DecodeRle(ByteCursor& reader, const BmpHeader& header, const ColourTable& palette,
               const BandRule& rule, WindowedPicture& picture) {
    RlePainter painter(header, palette, rule, picture);
    PaintSteps(reader, header.compression == Compression::kRle4, painter);
    painter.CountUnpaintedOutside();
}

}  // namespace quenfrel::picture
