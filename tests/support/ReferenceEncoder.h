// The frame encoder written the slow, literal way, as the reference the fast
// encoder is checked against: two passes over every pixel, each pixel read on
// its own, the palette searched slot by slot with FindOrAddPaletteIndex. A pixel
// whose offset from the center lies outside what a run header holds counts as
// transparent, and the frame is reported once.
#pragma once

#include <memory>

#include "model/Colour.h"
#include "model/Messages.h"
#include "model/Palette.h"
#include "model/PixelReader.h"
#include "model/Records.h"
#include "model/Reporter.h"
#include "model/RunHeader.h"

namespace quenfrel::test {

class ReferenceEncoder {
public:
    ReferenceEncoder(FrameInfo& frame, PixelReader& pixels) : frame_(frame), pixels_(pixels) {}

    void Encode(Palette& palette, Reporter& reporter) {
        BuildRuns();
        FillPixels(palette);
        if (leftOut_) reporter.Report(kMsgFrameOutOfReach);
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

    // Pass 1: one node per maximal opaque stretch of a row, with its buffer.
    void BuildRuns() {
        frame_.runs = std::make_unique<RunNode>();
        RunNode* current = frame_.runs.get();
        for (int y = 0; y < frame_.height; ++y) {
            bool open = false;
            int xOffset = 0;
            int yOffset = 0;
            int length = 0;
            auto close = [&] {
                current->header = PackRunHeader(xOffset, yOffset, length);
                current->pixels.assign(static_cast<std::size_t>(length), 0);
                current->next = std::make_unique<RunNode>();
                current = current->next.get();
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
        current->header = kRunListEnd;
    }

    // Pass 2: the same walk, storing each opaque pixel's palette index.
    void FillPixels(Palette& palette) {
        RunNode* cursor = frame_.runs.get();
        std::size_t p = 0;
        for (int y = 0; y < frame_.height; ++y) {
            for (int x = 0; x < frame_.width; ++x) {
                if (!Skipped(x, y)) {
                    cursor->pixels.at(p) = FindOrAddPaletteIndex(palette, ColourAt(x, y));
                    ++p;
                } else if (p > 0) {
                    cursor = cursor->next.get();
                    p = 0;
                }
            }
            if (p > 0) {
                cursor = cursor->next.get();
                p = 0;
            }
        }
    }

    FrameInfo& frame_;
    PixelReader& pixels_;
    bool leftOut_ = false;
};

inline void ReferenceEncodeFrame(FrameInfo& frame, Palette& palette, PixelReader& pixels,
                                 Reporter& reporter) {
    ReferenceEncoder(frame, pixels).Encode(palette, reporter);
}

}  // namespace quenfrel::test
