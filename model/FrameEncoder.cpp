#include "model/FrameEncoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "base/ThreadScratch.h"
#include "model/Colour.h"
#include "model/FrameColours.h"
#include "model/FrameIndexMap.h"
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
    }

    void Add(std::uint32_t header, std::size_t length) {
        staged_.headers.push_back(header);
        staged_.lengths.push_back(static_cast<std::uint32_t>(length));
    }

    // Where runs' indices are gathered when they are known as the runs are
    // found; its first `used` entries are the runs' indices in order.
    std::vector<std::uint8_t>& Indices() { return staged_.indices; }

    // Puts the list in the frame's place; its last node is the terminator.
    // `indices` are the runs' indices, or empty for runs filled in later.
    void Finish(FrameInfo& frame, std::span<const std::uint8_t> indices = {}) {
        frame.runs = MakeRunList(staged_.headers, staged_.lengths, indices);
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

// Codes appended to a vector that is kept at least as long as they are: room
// is made ahead for a row's worth, without clearing it each time.
template <typename Code>
class CodeSink {
public:
    explicit CodeSink(std::vector<Code>& codes) : codes_(codes) {}

    Code* Room(std::size_t count) {
        if (codes_.size() < used_ + count)
            codes_.resize(std::max(used_ + count, 2 * codes_.size()));
        return codes_.data() + used_;
    }
    void Used(std::size_t count) { used_ += count; }
    std::span<const Code> Codes() const { return std::span(codes_).first(used_); }

private:
    std::vector<Code>& codes_;
    std::size_t used_ = 0;
};

// The first column from x on, before `end`, whose bit in the row's mask is
// `kOpaque`; or `end`. A word of the mask is 64 columns.
template <bool kOpaque>
int NextColumn(const std::uint64_t* mask, int x, int end) {
    while (x < end) {
        std::uint64_t word = mask[x / 64];
        if constexpr (!kOpaque) word = ~word;
        word >>= x % 64;
        if (word != 0) return std::min(end, x + std::countr_zero(word));
        x = (x / 64 + 1) * 64;
    }
    return end;
}

bool AnyOpaque(const std::uint64_t* mask, int first, int end) {
    return NextColumn<true>(mask, first, end) < end;
}

// The codes of a run's colours from `index`, eight a step while each of them
// takes no more than a lookup; a step that meets a new colour is taken again
// one colour at a time, in order. A run's last step ends at its end, looking
// again at colours the step before took, whose codes stay as they were.
template <typename Index, typename Code>
void TakeRun(Index& index, const std::uint16_t* colours, int count, Code* out) {
    if (count < 8) {
        for (int k = 0; k < count; ++k) out[k] = index.Take(colours[k]);
        return;
    }
    // The eight colours from `at` on, of which those from `at + fresh` on are new.
    const auto step = [&](int at, int fresh) {
        std::uint16_t seen = 0;
        std::size_t lost = 0;
        for (int i = 0; i < 8; ++i) {
            const std::uint16_t code = index.Lookup(colours[at + i]);
            seen |= code;
            lost += i >= fresh ? Index::LostBy(code) : 0;
            out[at + i] = static_cast<Code>(code);
        }
        if (Index::NeedsMore(seen)) [[unlikely]] {
            for (int i = fresh; i < 8; ++i) out[at + i] = index.Take(colours[at + i]);
        } else {
            index.CountLost(lost);
        }
    };
    int k = 0;
    for (; k + 8 <= count; k += 8) step(k, 0);
    if (k < count) step(count - 8, k - (count - 8));
}

// Finds the frame's runs row by row from the mask of opaque pixels and gives
// each opaque pixel its code from `index`, into `codes`. With `bands`, its rule
// is taken as the rows are converted, and what it counted added to `counted`.
// Returns whether opaque pixels lay out of a run header's reach.
template <typename Index, typename Code>
bool ScanFrame(const FrameInfo& frame, PixelReader& pixels, Index& index, RunListBuilder& runs,
               CodeSink<Code>& codes, const BandRule* bands = nullptr,
               BandCounts* counted = nullptr) {
    const int width = frame.width;
    const int height = frame.height;
    if (width <= 0 || height <= 0) return false;

    // Columns whose x offset a run header can hold.
    const int reachFirst = std::clamp(frame.centerX + kMinRunOffset, 0, width);
    const int reachEnd = std::clamp(frame.centerX + kMaxRunOffset + 1, 0, width);

    struct Row {
        std::vector<std::uint16_t> rgb555;
        std::vector<std::uint64_t> opaque;
    };
    Row& row = ThreadScratch<Row>::Get();
    if (row.rgb555.size() < static_cast<std::size_t>(width)) {
        row.rgb555.resize(static_cast<std::size_t>(width));
        row.opaque.resize(MaskWords(static_cast<std::size_t>(width)));
    }
    bool leftOut = false;

    for (int y = 0; y < height; ++y) {
        // Each pixel's code and transparency in one pass over the row, unless
        // the reader holds the row so.
        const Rgb555Row held = pixels.Rgb555(y);
        const std::uint16_t* colours555 = held.codes;
        const std::uint64_t* mask = held.opaque;
        if (!colours555) {
            const std::span<const std::uint32_t> colours =
                pixels.Row(y).first(static_cast<std::size_t>(width));
            if (bands) {
                const BandCounts inRow =
                    ConvertToRgb555(colours, row.rgb555.data(), row.opaque.data(), *bands);
                counted->black += inRow.black;
                counted->white += inRow.white;
            } else {
                ConvertToRgb555(colours, row.rgb555.data(), row.opaque.data());
            }
            colours555 = row.rgb555.data();
            mask = row.opaque.data();
        }

        const int yOffset = PixelYOffset(frame, y);
        if (yOffset < kMinRunOffset || yOffset > kMaxRunOffset) {
            leftOut = leftOut || AnyOpaque(mask, 0, width);
            continue;
        }
        if (!leftOut) leftOut = AnyOpaque(mask, 0, reachFirst) || AnyOpaque(mask, reachEnd, width);

        Code* const out = codes.Room(static_cast<std::size_t>(reachEnd - reachFirst));
        std::size_t written = 0;
        for (int x = reachFirst;;) {
            const int first = NextColumn<true>(mask, x, reachEnd);
            if (first == reachEnd) break;
            x = NextColumn<false>(mask, first + 1, reachEnd);
            TakeRun(index, colours555 + first, x - first, out + written);
            written += static_cast<std::size_t>(x - first);
            runs.Add(PackRunHeader(PixelXOffset(frame, first), yOffset, x - first),
                     static_cast<std::size_t>(x - first));
        }
        codes.Used(written);
    }
    return leftOut;
}

// A frame's own colours in order of first appearance, each coded by its position
// in that order. The table is kept per thread and only its used entries are
// reset, since frames are encoded by the hundred.
class FrameColourIndex {
public:
    static constexpr std::uint16_t kNew = 0xFFFF;

    explicit FrameColourIndex(std::vector<std::uint16_t>& colours)
        : colours_(colours), codes_(Table()) {
        colours_.clear();
    }
    ~FrameColourIndex() {
        for (std::uint16_t c : colours_) codes_[c & 0x7FFF] = kNew;
    }
    FrameColourIndex(const FrameColourIndex&) = delete;
    FrameColourIndex& operator=(const FrameColourIndex&) = delete;

    // A colour's code as it stands: kNew for a colour not met yet.
    std::uint16_t Lookup(std::uint16_t colour) const { return codes_[colour & 0x7FFF]; }
    // Whether one of the looked-up codes, ORed together, was kNew: codes of
    // colours met are below 0x8000.
    static constexpr bool NeedsMore(std::uint16_t codes) { return (codes & 0x8000) != 0; }
    static constexpr std::size_t LostBy(std::uint16_t) { return 0; }
    void CountLost(std::size_t) {}

    // The code of an opaque colour, which is added when it is new.
    std::uint16_t Take(std::uint16_t colour) {
        const std::uint16_t code = Lookup(colour);
        if (code != kNew) [[likely]]
            return code;
        const auto added = static_cast<std::uint16_t>(colours_.size());
        colours_.push_back(colour);
        codes_[colour & 0x7FFF] = added;
        return added;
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
            table.ready = true;
        }
        return table.codes;
    }

    std::vector<std::uint16_t>& colours_;
    Codes& codes_;
};

// Each opaque colour's palette slot straight away, for a frame encoded in one
// step; the lookups that found the palette full are counted into it.
class PaletteSlots {
public:
    explicit PaletteSlots(PaletteIndex& palette) : palette_(palette) {}
    ~PaletteSlots() { palette_.CountLost(lost_); }
    PaletteSlots(const PaletteSlots&) = delete;
    PaletteSlots& operator=(const PaletteSlots&) = delete;

    std::uint16_t Lookup(std::uint16_t colour) const { return palette_.Code(colour); }
    static constexpr bool NeedsMore(std::uint16_t codes) { return PaletteIndex::NeedsMore(codes); }
    static constexpr std::size_t LostBy(std::uint16_t code) { return PaletteIndex::LostBy(code); }
    void CountLost(std::size_t lookups) { lost_ += lookups; }

    std::uint8_t Take(std::uint16_t colour) {
        const std::uint16_t code = palette_.Code(colour);
        if (PaletteIndex::NeedsMore(code)) [[unlikely]]
            return palette_.Add(colour);
        lost_ += PaletteIndex::LostBy(code);
        return static_cast<std::uint8_t>(code);
    }

private:
    PaletteIndex& palette_;
    std::size_t lost_ = 0;
};

// Each opaque pixel's place among its frame's colours, as the runs are found.
struct FramePlaces {
    std::vector<std::uint16_t> places;
};

}  // namespace

BandCounts EncodeFrameRuns(FrameInfo& frame, PixelReader& pixels, Reporter& reporter,
                           FrameColours& colours, const BandRule* bands) {
    RunListBuilder runs;
    std::vector<std::uint16_t>& places = ThreadScratch<FramePlaces>::Get().places;
    CodeSink<std::uint16_t> codes(places);
    bool leftOut = false;
    BandCounts counted;
    {
        FrameColourIndex index(colours.colours);
        leftOut = ScanFrame(frame, pixels, index, runs, codes, bands, &counted);
    }
    const std::span<const std::uint16_t> found = codes.Codes();
    if (colours.colours.size() <= kPaletteSize) {
        // Each place fits the byte that its slot takes later.
        colours.pixels.clear();
        std::vector<std::uint8_t>& bytes = runs.Indices();
        bytes.resize(std::max(bytes.size(), found.size()));
        std::copy(found.begin(), found.end(), bytes.begin());
        runs.Finish(frame, std::span(bytes).first(found.size()));
    } else {
        colours.pixels.assign(found.begin(), found.end());
        runs.Finish(frame);
    }
    if (leftOut) reporter.Report(kMsgFrameOutOfReach);
    return counted;
}

FrameSlots AddFrameColours(const FrameColours& colours, PaletteIndex& palette) {
    // A colour that found the palette full takes slot 0; its pixels are
    // counted as the indices are filled in, once.
    FrameSlots slots;
    slots.slots.resize(colours.colours.size());
    for (std::size_t i = 0; i < slots.slots.size(); ++i) {
        const std::uint16_t colour = colours.colours[i];
        const std::uint8_t slot = palette.FindOrAdd(colour);
        slots.slots[i] = static_cast<std::uint16_t>(slot | (palette.Holds(colour) ? 0 : kLostSlot));
    }
    return slots;
}

std::size_t FillFrameIndices(FrameInfo& frame, const FrameColours& colours,
                             const FrameSlots& slots) {
    FrameIndexMap indices(colours, slots);
    if (indices.KeepsPlaces()) return 0;
    for (RunNode* node = frame.runs.get(); node && node->next; node = node->next.get())
        indices.Run(node->pixels, node->pixels.data());
    return indices.LostPixels();
}

std::size_t AssignFrameColours(FrameInfo& frame, const FrameColours& colours,
                               PaletteIndex& palette) {
    return FillFrameIndices(frame, colours, AddFrameColours(colours, palette));
}

void EncodeFramePixels(FrameInfo& frame, Palette& palette, PixelReader& pixels,
                       Reporter& reporter) {
    // Both steps at once: each colour's slot as its first pixel is met is the
    // slot the two steps give it, since the frame's colours go into the
    // palette in the order they are met.
    RunListBuilder runs;
    CodeSink<std::uint8_t> codes(runs.Indices());
    PaletteIndex index(palette);
    bool leftOut = false;
    {
        PaletteSlots slots(index);
        leftOut = ScanFrame(frame, pixels, slots, runs, codes);
    }
    runs.Finish(frame, codes.Codes());
    if (leftOut) reporter.Report(kMsgFrameOutOfReach);
    if (index.Lost() > 0) reporter.PaletteFull(index.Lost());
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
