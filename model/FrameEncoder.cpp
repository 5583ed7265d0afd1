#include "model/FrameEncoder.h"

#include <algorithm>
#include <vector>

#include "model/Color.h"
#include "model/Messages.h"
#include "model/PaletteIndex.h"
#include "model/RunHeader.h"

namespace quenfrel {

namespace {

// Appends runs to a list whose last node is the terminator-to-be.
class RunListBuilder {
public:
    explicit RunListBuilder(FrameInfo& frame) {
        frame.runs = std::make_unique<RunNode>();
        current_ = frame.runs.get();
    }

    std::vector<std::uint8_t>& Open(std::uint32_t header, std::size_t length) {
        current_->header = header;
        current_->pixels.resize(length);
        return current_->pixels;
    }
    void Close() {
        current_->next = std::make_unique<RunNode>();
        current_ = current_->next.get();
    }

private:
    RunNode* current_;  // ends as the terminator: header kRunListEnd, no pixels
};

bool AnyOpaque(std::span<const std::uint16_t> colors) {
    return std::any_of(colors.begin(), colors.end(),
                       [](std::uint16_t c) { return !IsTransparent(c); });
}

}  // namespace

void EncodeFramePixels(FrameInfo& frame, Palette& palette, PixelReader& pixels,
                       Reporter& reporter) {
    RunListBuilder runs(frame);
    const int width = frame.width;
    const int height = frame.height;
    if (width <= 0 || height <= 0) return;

    // Columns whose x offset a run header can hold.
    const int reachFirst = std::clamp(frame.centerX + kMinRunOffset, 0, width);
    const int reachEnd = std::clamp(frame.centerX + kMaxRunOffset + 1, 0, width);

    PaletteIndex index(palette);
    std::vector<std::uint16_t> row(static_cast<std::size_t>(width));
    bool leftOut = false;

    for (int y = 0; y < height; ++y) {
        const std::span<const std::uint32_t> colors = pixels.Row(y);
        std::transform(colors.begin(), colors.begin() + width, row.begin(), ColorToRgb555);
        const std::span<const std::uint16_t> whole(row);

        const int yOffset = PixelYOffset(frame, y);
        if (yOffset < kMinRunOffset || yOffset > kMaxRunOffset) {
            leftOut = leftOut || AnyOpaque(whole);
            continue;
        }
        if (!leftOut) {
            leftOut = AnyOpaque(whole.first(static_cast<std::size_t>(reachFirst))) ||
                      AnyOpaque(whole.subspan(static_cast<std::size_t>(reachEnd)));
        }

        int x = reachFirst;
        while (x < reachEnd) {
            while (x < reachEnd && IsTransparent(row[static_cast<std::size_t>(x)])) ++x;
            if (x == reachEnd) break;
            const int first = x;
            while (x < reachEnd && !IsTransparent(row[static_cast<std::size_t>(x)])) ++x;
            const int length = x - first;
            std::vector<std::uint8_t>& indices =
                runs.Open(PackRunHeader(PixelXOffset(frame, first), yOffset, length),
                          static_cast<std::size_t>(length));
            for (int i = 0; i < length; ++i) {
                indices[static_cast<std::size_t>(i)] =
                    index.FindOrAdd(row[static_cast<std::size_t>(first + i)]);
            }
            runs.Close();
        }
    }
    if (leftOut) reporter.Report(kMsgFrameOutOfReach);
}

void EncodeFrame(FrameInfo& frame, Palette& palette, BitmapAccess& bitmaps, Reporter& reporter) {
    std::string error;
    std::unique_ptr<PixelReader> reader = bitmaps.Open(frame, error);
    if (!reader) {
        reporter.Report(error);
        frame.runs = std::make_unique<RunNode>();
        return;
    }
    EncodeFramePixels(frame, palette, *reader, reporter);
}

std::int32_t EncodedFrameSize(const FrameInfo& frame) {
    std::int32_t size = 12;
    for (const RunNode* node = frame.runs.get(); node && node->header != kRunListEnd;
         node = node->next.get()) {
        size += RunLength(node->header) + 4;
    }
    return size;
}

}  // namespace quenfrel
