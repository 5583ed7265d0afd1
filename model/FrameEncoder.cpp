#include "model/FrameEncoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "base/ThreadScratch.h"
#include "model/Colour.h"
#include "model/FrameColours.h"
#include "model/FrameIndexMap.h"
#include "model/Messages.h"
#include "model/PaletteIndex.h"
#include "model/PixelRoads.h"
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

// The mask's word of the 64 columns from `base` (a multiple of 64), with the
// columns outside [first, end) cleared.
std::uint64_t WordWithin(const std::uint64_t* mask, int base, int first, int end) {
    std::uint64_t word = mask[base / 64];
    if (base < first) word &= ~std::uint64_t{0} << (first - base);
    if (end - base < 64) word &= (std::uint64_t{1} << (end - base)) - 1;
    return word;
}

// Whether a column in [first, end) is opaque in the row's mask.
bool AnyOpaque(const std::uint64_t* mask, int first, int end) {
    for (int base = first / 64 * 64; base < end; base += 64)
        if (WordWithin(mask, base, first, end) != 0) return true;
    return false;
}

// Calls `add(first, end)` for each run of opaque columns in [from, to), in
// order, found from the edges of the mask's words: the bits whose column
// differs from the one before, which open and close runs in turn.
template <typename Add>
void ForEachRun(const std::uint64_t* mask, int from, int to, Add add) {
    int open = -1;  // the first column of a run still open at the word's end
    for (int base = from / 64 * 64; base < to; base += 64) {
        const std::uint64_t word = WordWithin(mask, base, from, to);
        for (std::uint64_t edges = word ^ (word << 1 | (open >= 0 ? 1 : 0)); edges != 0;
             edges &= edges - 1) {
            const int column = base + std::countr_zero(edges);
            if (open < 0) {
                open = column;
            } else {
                add(open, column);
                open = -1;
            }
        }
    }
    if (open >= 0) add(open, to);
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
    // Loaded once: stores of byte codes could otherwise be the index's own.
    const std::uint16_t* const table = index.Table();
    std::uint32_t lost = 0;  // the lost bits of the steps' codes, summed
    // The eight colours from `at` on, of which those from `at + fresh` on are new.
    const auto step = [&](int at, int fresh) {
        std::uint16_t seen = 0;
        std::uint32_t lostHere = 0;
        for (int i = 0; i < 8; ++i) {
            const std::uint16_t code = table[colours[at + i] & 0x7FFF];
            seen |= code;
            lostHere += i >= fresh ? code & Index::kLostBits : 0u;
            out[at + i] = static_cast<Code>(code);
        }
        if ((seen & Index::kMoreBits) != 0) [[unlikely]] {
            for (int i = fresh; i < 8; ++i) out[at + i] = index.Take(colours[at + i]);
        } else {
            lost += lostHere;
        }
    };
    int k = 0;
    for (; k + 8 <= count; k += 8) step(k, 0);
    if (k < count) step(count - 8, k - (count - 8));
    if constexpr (Index::kLostBits != 0) index.CountLost(lost / Index::kLostBits);
}

#ifdef QUENFREL_AVX512

// The mask's bits of the 32 columns from x on, before `end`, from the one or
// two words that hold them.
inline __mmask32 StepOpaque(const std::uint64_t* mask, int x, int end) {
    const int bit = x % 64;
    std::uint64_t bits = mask[x / 64] >> bit;
    if (bit > 32 && x - bit + 64 < end) bits |= mask[x / 64 + 1] << (64 - bit);
    const int span = std::min(32, end - x);
    return static_cast<__mmask32>(bits & ((std::uint64_t{1} << span) - 1));
}

// The colours of a row's opaque columns in [first, end), packed together in
// order into `packed`, 32 columns a step; writes up to 32 entries past those
// it returns the count of.
QUENFREL_AVX512_CODE std::size_t PackOpaque(const std::uint16_t* colours, const std::uint64_t* mask,
                                            int first, int end, std::uint16_t* packed) {
    std::size_t count = 0;
    for (int x = first; x < end; x += 32) {
        const __mmask32 take = StepOpaque(mask, x, end);
        const __m512i row = _mm512_maskz_loadu_epi16(take, colours + x);
        _mm512_storeu_si512(packed + count, _mm512_maskz_compress_epi16(take, row));
        count += static_cast<std::size_t>(std::popcount(take));
    }
    return count;
}

// Sixteen 16-bit entries of `table` in the low halves of 32-bit lanes. Each is
// read with its neighbour as the aligned pair that holds it: a gather with a
// load across two cache lines measured several times slower.
QUENFREL_AVX512_CODE inline __m512i Gather16(const std::uint16_t* table, __mmask16 lanes,
                                             __m256i entries) {
    const __m512i at = _mm512_cvtepu16_epi32(entries);
    const __m512i pairs = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), lanes,
                                                      _mm512_srli_epi32(at, 1), table, 4);
    return _mm512_srlv_epi32(pairs,
                             _mm512_slli_epi32(_mm512_and_si512(at, _mm512_set1_epi32(1)), 4));
}

// The slots of a row's opaque colours in [first, end), in order, 32 columns a
// step: gathered from the index's table and packed together. A step that
// meets a new colour is taken again one colour at a time, in order. Writes up
// to 32 slots past those it returns the count of.
template <typename Index>
QUENFREL_AVX512_CODE std::size_t TakeRow(Index& index, const std::uint16_t* colours,
                                         const std::uint64_t* mask, int first, int end,
                                         std::uint8_t* out) {
    const std::uint16_t* const table = index.Table();
    const __m512i lowHalves = _mm512_loadu_si512(kLowHalves);
    const __m512i moreBits = _mm512_set1_epi16(static_cast<short>(Index::kMoreBits));
    const __m512i lostBits = _mm512_set1_epi16(static_cast<short>(Index::kLostBits));
    std::size_t written = 0;
    std::size_t lost = 0;
    for (int x = first; x < end; x += 32) {
        const __mmask32 take = StepOpaque(mask, x, end);
        if (take == 0) continue;
        const __m512i codes = _mm512_maskz_loadu_epi16(take, colours + x);
        const __m512i found = _mm512_permutex2var_epi16(
            Gather16(table, static_cast<__mmask16>(take), _mm512_castsi512_si256(codes)), lowHalves,
            Gather16(table, static_cast<__mmask16>(take >> 16),
                     _mm512_extracti64x4_epi64(codes, 1)));
        if (_mm512_mask_test_epi16_mask(take, found, moreBits) != 0) [[unlikely]] {
            for (std::uint32_t left = take; left != 0; left &= left - 1)
                out[written++] = index.Take(colours[x + std::countr_zero(left)]);
            continue;
        }
        lost += static_cast<std::size_t>(
            std::popcount(_mm512_mask_test_epi16_mask(take, found, lostBits)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + written),
                            _mm256_maskz_compress_epi8(take, _mm512_cvtepi16_epi8(found)));
        written += static_cast<std::size_t>(std::popcount(take));
    }
    index.CountLost(lost);
    return written;
}

#endif

class PaletteSlots;

// Finds the frame's runs row by row from the mask of opaque pixels and gives
// each opaque pixel its code from `index`, into `codes`. Returns whether
// opaque pixels lay out of a run header's reach.
template <typename Index, typename Code>
bool ScanFrame(const FrameInfo& frame, PixelReader& pixels, Index& index, RunListBuilder& runs,
               CodeSink<Code>& codes) {
    const int width = frame.width;
    const int height = frame.height;
    if (width <= 0 || height <= 0) return false;

    // Columns whose x offset a run header can hold.
    const int reachFirst = std::clamp(frame.centerX + kMinRunOffset, 0, width);
    const int reachEnd = std::clamp(frame.centerX + kMaxRunOffset + 1, 0, width);

    struct Row {
        std::vector<std::uint16_t> rgb555;
        std::vector<std::uint64_t> opaque;
        std::vector<std::uint16_t> packed;  // the opaque colours in reach, with room for a step
    };
    Row& row = ThreadScratch<Row>::Get();
    if (row.rgb555.size() < static_cast<std::size_t>(width)) {
        row.rgb555.resize(static_cast<std::size_t>(width));
        row.opaque.resize(MaskWords(static_cast<std::size_t>(width)));
        row.packed.resize(static_cast<std::size_t>(width) + 32);
    }
    bool leftOut = false;
    const bool wide = ActivePixelRoad() == PixelRoad::kAvx512;

    for (int y = 0; y < height; ++y) {
        // Each pixel's code and transparency in one pass over the row, unless
        // the reader holds the row so.
        const Rgb555Row held = pixels.Rgb555(y);
        const std::uint16_t* colours555 = held.codes;
        const std::uint64_t* mask = held.opaque;
        if (!colours555) {
            const std::span<const std::uint32_t> colours =
                pixels.Row(y).first(static_cast<std::size_t>(width));
            ConvertToRgb555(colours, row.rgb555.data(), row.opaque.data());
            colours555 = row.rgb555.data();
            mask = row.opaque.data();
        }

        const int yOffset = PixelYOffset(frame, y);
        if (yOffset < kMinRunOffset || yOffset > kMaxRunOffset) {
            leftOut = leftOut || AnyOpaque(mask, 0, width);
            continue;
        }
        if (!leftOut) leftOut = AnyOpaque(mask, 0, reachFirst) || AnyOpaque(mask, reachEnd, width);

        // Room for a row's codes, and for a wide road's last step past them.
        Code* const out = codes.Room(static_cast<std::size_t>(reachEnd - reachFirst) + 32);
        std::size_t written = 0;
#ifdef QUENFREL_AVX512
        // The row's runs' colours are looked up as one, in their order: by
        // gather into slots, or packed together and looked up one by one into
        // a frame's own colours, which measure faster that way.
        if (wide) {
            if constexpr (std::is_same_v<Index, PaletteSlots>) {
                written = TakeRow(index, colours555, mask, reachFirst, reachEnd, out);
            } else {
                written = PackOpaque(colours555, mask, reachFirst, reachEnd, row.packed.data());
                TakeRun(index, row.packed.data(), static_cast<int>(written), out);
            }
        }
#endif
        ForEachRun(mask, reachFirst, reachEnd, [&](int first, int end) {
            if (!wide) {
                TakeRun(index, colours555 + first, end - first, out + written);
                written += static_cast<std::size_t>(end - first);
            }
            runs.Add(PackRunHeader(PixelXOffset(frame, first), yOffset, end - first),
                     static_cast<std::size_t>(end - first));
        });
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
        : colours_(colours), codes_(ThreadTable()) {
        colours_.clear();
    }
    ~FrameColourIndex() {
        for (std::uint16_t c : colours_) codes_[c & 0x7FFF] = kNew;
    }
    FrameColourIndex(const FrameColourIndex&) = delete;
    FrameColourIndex& operator=(const FrameColourIndex&) = delete;

    // A colour's code as it stands: kNew for a colour not met yet.
    std::uint16_t Lookup(std::uint16_t colour) const { return codes_[colour & 0x7FFF]; }
    // For lookups many at a time, in the table: the bits of a code that call
    // for Take() (kNew's; codes of colours met are below 0x8000), and those
    // that count it lost (none).
    const std::uint16_t* Table() const { return codes_.data(); }
    static constexpr std::uint16_t kMoreBits = 0x8000;
    static constexpr std::uint16_t kLostBits = 0;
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
    static Codes& ThreadTable() {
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

    // For lookups many at a time, in the table: the bits of a code that call
    // for Take(), and those that count it lost.
    const std::uint16_t* Table() const { return palette_.Table(); }
    static constexpr std::uint16_t kMoreBits = PaletteIndex::kNew | PaletteIndex::kTransparent;
    static constexpr std::uint16_t kLostBits = PaletteIndex::kLost;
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

void EncodeFrameRuns(FrameInfo& frame, PixelReader& pixels, Reporter& reporter,
                     FrameColours& colours) {
    RunListBuilder runs;
    std::vector<std::uint16_t>& places = ThreadScratch<FramePlaces>::Get().places;
    CodeSink<std::uint16_t> codes(places);
    bool leftOut = false;
    {
        FrameColourIndex index(colours.colours);
        leftOut = ScanFrame(frame, pixels, index, runs, codes);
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
