// The frame encoder written the slow, literal way, as the reference the fast
// encoder is checked against: two passes over every pixel, each pixel read on
// its own, the palette searched slot by slot with FindOrAddPaletteIndex. A pixel
// whose offset from the center lies outside what a run header holds counts as
// transparent, and the frame is reported once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/Colour.h"
#include "model/Messages.h"
#include "model/Palette.h"
#include "model/PixelReader.h"
#include "model/Records.h"
#include "model/Reporter.h"
#include "model/RunHeader.h"
#include "tests/support/TestPixels.h"

namespace quenfrel::test {

class ReferenceEncoder {
public:
    ReferenceEncoder(FrameInfo& frame, PixelReader& pixels) : frame_(frame), pixels_(pixels) {}

    void Encode(Palette& palette, Reporter& reporter) {
        BuildRuns();
        FillPixels(palette);
        frame_.runs = RunListOf(runs_);
        if (leftOut_) reporter.Report(kMsgFrameOutOfReach);
        if (lost_ > 0) reporter.PaletteFull(lost_);
    }

private:
    std::uint16_t ColourAt(int x, int y) {
        return ColourToRgb555(pixels_.Row(y)[static_cast<std::size_t>(x)]);
    }

    bool Reachable(int x, int y) const {
        const int xOffset = PixelXOffset(frame_, x);
        const int yOffset = PixelYOffset(frame_, y);
        return xOffset >= kMinRunOffset && xOffset <= kMaxRunOffset && yOffset >= kMinRunOffset &&
               yOffset <= kMaxRunOffset;
    }

    // Transparent by colour, or treated so because no header can place it.
    bool Skipped(int x, int y) {
        if (IsTransparent(ColourAt(x, y))) return true;
        if (Reachable(x, y)) return false;
        leftOut_ = true;
        return true;
    }

    // Pass 1: one run per maximal opaque stretch of a row.
    void BuildRuns() {
        runs_.clear();
        for (int y = 0; y < frame_.height; ++y) {
            bool open = false;
            int xOffset = 0;
            int yOffset = 0;
            int length = 0;
            auto close = [&] {
                runs_.push_back({PackRunHeader(xOffset, yOffset, length),
                                 std::vector<std::uint8_t>(static_cast<std::size_t>(length))});
                open = false;
            };
            for (int x = 0; x < frame_.width; ++x) {
                const bool skipped = Skipped(x, y);
                if (!open && !skipped) {
                    open = true;
                    xOffset = PixelXOffset(frame_, x);
                    yOffset = PixelYOffset(frame_, y);
                    length = 1;
                } else if (open && !skipped) {
                    ++length;
                } else if (open && skipped) {
                    close();
                }
            }
            if (open) close();
        }
    }

    // Pass 2: the same walk, storing each opaque pixel's palette index.
    void FillPixels(Palette& palette) {
        std::size_t cursor = 0;
        std::size_t p = 0;
        for (int y = 0; y < frame_.height; ++y) {
            for (int x = 0; x < frame_.width; ++x) {
                if (!Skipped(x, y)) {
                    const std::uint16_t colour = ColourAt(x, y);
                    runs_.at(cursor).pixels.at(p) = FindOrAddPaletteIndex(palette, colour);
                    // Not added: the palette was full, and the pixel took slot 0.
                    if (std::find(palette.begin(), palette.end(), colour) == palette.end()) ++lost_;
                    ++p;
                } else if (p > 0) {
                    ++cursor;
                    p = 0;
                }
            }
            if (p > 0) {
                ++cursor;
                p = 0;
            }
        }
    }

    FrameInfo& frame_;
    PixelReader& pixels_;
    std::vector<RunRecord> runs_;  // one a maximal opaque stretch of a row
    bool leftOut_ = false;
    std::size_t lost_ = 0;
};

inline void ReferenceEncodeFrame(FrameInfo& frame, Palette& palette, PixelReader& pixels,
                                 Reporter& reporter) {
    ReferenceEncoder(frame, pixels).Encode(palette, reporter);
}

}  // namespace quenfrel::test
