#include "model/FrameEncoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "base/ThreadScratch.h"
#include "model/Colour.h"
#include "model/FrameColours.h"
#include "model/Messages.h"
#include "model/PaletteIndex.h"
#include "model/PixelRows.h"
#include "model/RunArena.h"
#include "model/RunHeader.h"

namespace quenfrel {

namespace {

// Gathers a frame's runs, then makes its list in one block. The gathering
// buffers are kept per thread, since frames are encoded by the hundred.
class RunListBuilder {
public:
    RunListBuilder() : staged_(Staged()) {
        staged_.headers.clear();
        staged_.lengths.clear();
        staged_.indices.clear();
    }

    void Add(std::uint32_t header, const std::uint8_t* first, const std::uint8_t* last) {
        Add(header, static_cast<std::size_t>(last - first));
        staged_.indices.insert(staged_.indices.end(), first, last);
    }
    // A run whose indices are filled in later.
    void Add(std::uint32_t header, std::size_t length) {
        staged_.headers.push_back(header);
        staged_.lengths.push_back(static_cast<std::uint32_t>(length));
    }

    // Puts the list in the frame's place; its last node is the terminator.
    void Finish(FrameInfo& frame) {
        frame.runs = MakeRunList(staged_.headers, staged_.lengths, staged_.indices);
    }

private:
    struct Buffers {
        std::vector<std::uint32_t> headers;
        std::vector<std::uint32_t> lengths;
        std::vector<std::uint8_t> indices;
    };
    static Buffers& Staged() { return ThreadScratch<Buffers>::Get(); }

    Buffers& staged_;
};

// Whether any of the columns is opaque, from their marks (1: transparent).
bool AnyOpaque(std::span<const std::uint8_t> clear) {
    return std::memchr(clear.data(), 0, clear.size()) != nullptr;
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

// Finds the frame's runs row by row and gives each opaque pixel its code from
// `index`, the frame's own colours; `emit` receives each run's header and
// codes. Returns whether opaque pixels lay out of a run header's reach.
template <typename Index, typename Code, typename Emit>
bool ScanFrame(const FrameInfo& frame, PixelReader& pixels, Index& index, Emit emit) {
    const int width = frame.width;
    const int height = frame.height;
    if (width <= 0 || height <= 0) return false;

    // Columns whose x offset a run header can hold.
    const int reachFirst = std::clamp(frame.centerX + kMinRunOffset, 0, width);
    const int reachEnd = std::clamp(frame.centerX + kMaxRunOffset + 1, 0, width);

    std::vector<std::uint16_t> row(static_cast<std::size_t>(width));
    std::vector<Code> codes(static_cast<std::size_t>(width));
    std::vector<std::uint8_t> clear(static_cast<std::size_t>(width));  // 1: transparent
    bool leftOut = false;

    for (int y = 0; y < height; ++y) {
        // Each pixel's code and transparency in one pass over the row.
        ConvertToRgb555(pixels.Row(y).first(static_cast<std::size_t>(width)), row.data(),
                        clear.data());
        const std::span<const std::uint8_t> whole(clear);

        const int yOffset = PixelYOffset(frame, y);
        if (yOffset < kMinRunOffset || yOffset > kMaxRunOffset) {
            leftOut = leftOut || AnyOpaque(whole);
            continue;
        }
        if (!leftOut) {
            leftOut = AnyOpaque(whole.first(static_cast<std::size_t>(reachFirst))) ||
                      AnyOpaque(whole.subspan(static_cast<std::size_t>(reachEnd)));
        }

        // One load of the index tells transparent, known or new colour.
        const std::uint16_t* colours555 = row.data();
        Code* out = codes.data();
        int x = reachFirst;
        while (x < reachEnd) {
            x = SkipTransparent(clear.data(), x, reachEnd);
            if (x == reachEnd) break;
            const int first = x;
            for (; x < reachEnd; ++x) {
                std::uint16_t code = index.Code(colours555[x]);
                if (Index::NeedsMore(code)) [[unlikely]] {
                    if (code == Index::kTransparent) break;
                    code = index.Add(colours555[x]);
                }
                out[x] = static_cast<Code>(code);
            }
            emit(PackRunHeader(PixelXOffset(frame, first), yOffset, x - first), out + first,
                 out + x);
        }
    }
    return leftOut;
}

// A frame's own colours in order of first appearance, each coded by its position
// in that order. The table is kept per thread and only its used entries are
// reset, since frames are encoded by the hundred.
class FrameColourIndex {
public:
    static constexpr std::uint16_t kNew = 0xFFFE;
    static constexpr std::uint16_t kTransparent = 0xFFFF;

    explicit FrameColourIndex(std::vector<std::uint16_t>& colours)
        : colours_(colours), codes_(Table()) {
        colours_.clear();
    }
    ~FrameColourIndex() {
        for (std::uint16_t c : colours_) codes_[c & 0x7FFF] = kNew;
    }
    FrameColourIndex(const FrameColourIndex&) = delete;
    FrameColourIndex& operator=(const FrameColourIndex&) = delete;

    std::uint16_t Code(std::uint16_t colour) const { return codes_[colour & 0x7FFF]; }
    static constexpr bool NeedsMore(std::uint16_t code) { return code >= kNew; }
    std::uint16_t Add(std::uint16_t colour) {
        const auto code = static_cast<std::uint16_t>(colours_.size());
        colours_.push_back(colour);
        codes_[colour & 0x7FFF] = code;
        return code;
    }

private:
    using Codes = std::array<std::uint16_t, 32768>;
    static Codes& Table() {
        struct Scratch {
            Codes codes;
            bool ready = false;
        };
        Scratch& table = ThreadScratch<Scratch>::Get();
        if (!table.ready) {
            table.codes.fill(kNew);
            table.codes[kTransparentWhite] = kTransparent;
            table.codes[kTransparentBlack] = kTransparent;
            table.ready = true;
        }
        return table.codes;
    }

    std::vector<std::uint16_t>& colours_;
    Codes& codes_;
};

}  // namespace

void EncodeFrameRuns(FrameInfo& frame, PixelReader& pixels, Reporter& reporter,
                     FrameColours& colours) {
    RunListBuilder runs;
    colours.pixels.clear();
    FrameColourIndex index(colours.colours);
    const bool leftOut = ScanFrame<FrameColourIndex, std::uint16_t>(
        frame, pixels, index,
        [&](std::uint32_t header, const std::uint16_t* first, const std::uint16_t* last) {
            runs.Add(header, static_cast<std::size_t>(last - first));
            colours.pixels.insert(colours.pixels.end(), first, last);
        });
    runs.Finish(frame);
    if (leftOut) reporter.Report(kMsgFrameOutOfReach);
}

FrameSlots AddFrameColours(const FrameColours& colours, PaletteIndex& palette) {
    // A colour that found the palette full takes slot 0; its pixels are
    // counted as the indices are filled in, once.
    FrameSlots slots;
    slots.slots.resize(colours.colours.size());
    slots.lost.resize(colours.colours.size());
    for (std::size_t i = 0; i < slots.slots.size(); ++i) {
        const std::uint16_t colour = colours.colours[i];
        slots.slots[i] = palette.FindOrAdd(colour);
        slots.lost[i] = !palette.Holds(colour);
        slots.anyLost = slots.anyLost || slots.lost[i];
    }
    return slots;
}

std::size_t FillFrameIndices(FrameInfo& frame, const FrameColours& colours,
                             const FrameSlots& slots) {
    const std::uint16_t* next = colours.pixels.data();
    const std::uint16_t* const end = next + colours.pixels.size();
    const std::uint8_t* const slotOf = slots.slots.data();
    std::size_t lostPixels = 0;
    for (RunNode* node = frame.runs.get(); node && node->next; node = node->next.get()) {
        if (static_cast<std::size_t>(end - next) < node->pixels.size())
            throw std::logic_error("a frame's colours do not match its runs");
        if (slots.anyLost) {
            for (std::size_t k = 0; k < node->pixels.size(); ++k) lostPixels += slots.lost[next[k]];
        }
        for (std::uint8_t& pixel : node->pixels) pixel = slotOf[*next++];
    }
    return lostPixels;
}

std::size_t AssignFrameColours(FrameInfo& frame, const FrameColours& colours,
                               PaletteIndex& palette) {
    return FillFrameIndices(frame, colours, AddFrameColours(colours, palette));
}

void EncodeFramePixels(FrameInfo& frame, Palette& palette, PixelReader& pixels,
                       Reporter& reporter) {
    FrameColours colours;
    EncodeFrameRuns(frame, pixels, reporter, colours);
    PaletteIndex index(palette);
    if (const std::size_t lost = AssignFrameColours(frame, colours, index))
        reporter.PaletteFull(lost);
}

void EncodeFrame(FrameInfo& frame, Palette& palette, BitmapAccess& bitmaps, Reporter& reporter) {
    std::string error;
    std::unique_ptr<PixelReader> reader = bitmaps.Open(frame, error);
    if (!reader) {
        reporter.Report(error);
        frame.runs = MakeRunList({}, {}, {});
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
