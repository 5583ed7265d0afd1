#include "model/FrameEncoder.h"

#include <algorithm>
#include <cstring>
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

    void Add(std::uint32_t header, const std::uint8_t* first, const std::uint8_t* last) {
        current_->header = header;
        current_->pixels.assign(first, last);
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

// The first column from x on that is not transparent, or `end`; background
// stretches go eight columns a step.
int SkipTransparent(const std::uint8_t* clear, int x, int end) {
    constexpr std::uint64_t kAllClear = 0x0101010101010101u;
    for (std::uint64_t eight; x + 8 <= end; x += 8) {
        std::memcpy(&eight, clear + x, sizeof eight);
        if (eight != kAllClear) break;
    }
    while (x < end && clear[x]) ++x;
    return x;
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
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(width));
    std::vector<std::uint8_t> clear(static_cast<std::size_t>(width));  // 1: transparent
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

        std::transform(row.begin() + reachFirst, row.begin() + reachEnd, clear.begin() + reachFirst,
                       [](std::uint16_t c) { return static_cast<std::uint8_t>(IsTransparent(c)); });
        // One code per pixel says transparent, known slot or new colour. Each
        // stretch's indices go to `indices`, then into its run's buffer in one copy.
        const std::uint16_t* colors555 = row.data();
        std::uint8_t* out = indices.data();
        int x = reachFirst;
        while (x < reachEnd) {
            x = SkipTransparent(clear.data(), x, reachEnd);
            if (x == reachEnd) break;
            const int first = x;
            for (; x < reachEnd; ++x) {
                std::uint16_t code = index.Code(colors555[x]);
                if (code >= PaletteIndex::kNew) [[unlikely]] {
                    if (code == PaletteIndex::kTransparent) break;
                    code = index.Add(colors555[x]);
                }
                out[x] = static_cast<std::uint8_t>(code);
            }
            runs.Add(PackRunHeader(PixelXOffset(frame, first), yOffset, x - first), out + first,
                     out + x);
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
