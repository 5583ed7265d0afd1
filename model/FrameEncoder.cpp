#include "model/FrameEncoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "base/ThreadScratch.h"
#include "model/Colour.h"
#include "model/FrameColours.h"
#include "model/FrameIndexMap.h"
#include "model/Messages.h"
#include "model/PaletteIndex.h"
#include "model/PixelRows.h"
#include "model/RunHeader.h"

// The list's header words are stored little-endian, as the machine holds them.
static_assert(std::endian::native == std::endian::little);

namespace quenfrel {

namespace {

// A frame's runs laid out as its list holds them, in a buffer kept per thread
// (frames are encoded by the hundred), then copied whole into the frame's list.
// The codes of a one-step encoding are the runs' indices, written in place.
class RunListBuilder {
public:
    using Code = std::uint8_t;

    RunListBuilder() : bytes_(ThreadScratch<Staged>::Get().bytes) {}

    // Room for the runs of a row of `columns` columns: at most one for each
    // two columns, with its header.
    void Row(std::size_t columns) { Room(3 * columns + 4); }

    // Where the run's `length` codes go, after its header.
    std::uint8_t* Run(std::uint32_t header, std::size_t length) {
        std::uint8_t* const at = bytes_.data() + used_;
        PutHeader(at, header);
        used_ += 4 + length;
        return at + 4;
    }

    // Ends the list and puts it in the frame's place.
    void Finish(FrameInfo& frame) {
        Room(4);
        PutHeader(bytes_.data() + used_, kRunListEnd);
        frame.runs.Assign(std::span(bytes_).first(used_ + 4));
    }

private:
    struct Staged {
        std::vector<std::uint8_t> bytes;
    };
    static void PutHeader(std::uint8_t* at, std::uint32_t header) {
        std::memcpy(at, &header, sizeof header);  // little-endian, as the list holds it
    }
    void Room(std::size_t count) {
        if (bytes_.size() < used_ + count)
            bytes_.resize(std::max(used_ + count, 2 * bytes_.size()));
    }

    std::vector<std::uint8_t>& bytes_;
    std::size_t used_ = 0;
};

// The runs of a two-step encoding, whose codes are each pixel's place among
// the frame's own colours: those go beside the runs, into a vector kept at
// least as long as they are, and the runs' indices are filled in later.
class RunsAndPlaces {
public:
    using Code = std::uint16_t;

    RunsAndPlaces(RunListBuilder& runs, std::vector<std::uint16_t>& places)
        : runs_(runs), places_(places) {}

    void Row(std::size_t columns) {
        runs_.Row(columns);
        if (places_.size() < used_ + columns)
            places_.resize(std::max(used_ + columns, 2 * places_.size()));
    }
    std::uint16_t* Run(std::uint32_t header, std::size_t length) {
        runs_.Run(header, length);
        std::uint16_t* const at = places_.data() + used_;
        used_ += length;
        return at;
    }
    std::span<const std::uint16_t> Places() const { return std::span(places_).first(used_); }

private:
    RunListBuilder& runs_;
    std::vector<std::uint16_t>& places_;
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
// again at colours the step before took, whose codes stay as they were and
// are not summed again.
template <typename Index, typename Code>
void TakeRun(Index& index, const std::uint16_t* colours, int count, Code* out) {
    if (count < 8) {
        for (int k = 0; k < count; ++k) out[k] = index.Take(colours[k]);
        return;
    }
    // Loaded once: stores of byte codes could otherwise be the index's own.
    const std::uint16_t* const table = index.Table();
    std::size_t lost = 0;
    // The eight colours from `at` on, of which those from `at + fresh` on are new.
    const auto step = [&](int at, int fresh) {
        std::uint32_t folded = 0;  // the fresh codes' sum, or all codes' bits
        for (int i = 0; i < 8; ++i) {
            const std::uint16_t code = table[colours[at + i] & 0x7FFF];
            if constexpr (Index::kSums) {
                folded += i >= fresh ? code : 0u;
            } else {
                folded |= code;
            }
            out[at + i] = static_cast<Code>(code);
        }
        bool more;
        if constexpr (Index::kSums) {
            more = folded >= Index::kMoreSum;
        } else {
            more = (folded & Index::kMoreBits) != 0;
        }
        if (more) [[unlikely]] {
            for (int i = fresh; i < 8; ++i) out[at + i] = index.Take(colours[at + i]);
        } else if constexpr (Index::kSums) {
            lost += folded / Index::kLostUnit;
        }
    };
    int k = 0;
    for (; k + 8 <= count; k += 8) step(k, 0);
    if (k < count) step(count - 8, k - (count - 8));
    if constexpr (Index::kSums) index.CountLost(lost);
}

// Finds the frame's runs row by row from the mask of opaque pixels into
// `runs`, and gives each opaque pixel its code from `index`, where `runs` puts
// it. Returns whether opaque pixels lay out of a run header's reach.
template <typename Index, typename Runs>
bool ScanFrame(const FrameInfo& frame, PixelReader& pixels, Index& index, Runs& runs) {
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

        runs.Row(static_cast<std::size_t>(reachEnd - reachFirst));
        ForEachRun(mask, reachFirst, reachEnd, [&](int first, int end) {
            auto* const out =
                runs.Run(PackRunHeader(PixelXOffset(frame, first), yOffset, end - first),
                         static_cast<std::size_t>(end - first));
            TakeRun(index, colours555 + first, end - first, out);
        });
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
    // for Take() (kNew's; codes of colours met are below 0x8000). Places can
    // sum past them, so a step's codes are put together by their bits; none
    // is ever lost.
    const std::uint16_t* Table() const { return codes_.data(); }
    static constexpr bool kSums = false;
    static constexpr std::uint16_t kMoreBits = 0x8000;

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

    // For lookups many at a time, in the table: a step's codes summed are
    // kMoreSum or more where one calls for Take(), else kLostUnit times the
    // lost ones (model/PaletteIndex.h).
    const std::uint16_t* Table() const { return palette_.Table(); }
    static constexpr bool kSums = true;
    static constexpr std::uint32_t kMoreSum = PaletteIndex::kNew;
    static constexpr std::uint32_t kLostUnit = PaletteIndex::kLost;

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
    RunsAndPlaces places(runs, ThreadScratch<FramePlaces>::Get().places);
    bool leftOut = false;
    {
        FrameColourIndex index(colours.colours);
        leftOut = ScanFrame(frame, pixels, index, places);
    }
    runs.Finish(frame);
    const std::span<const std::uint16_t> found = places.Places();
    // Each place fits the byte that its slot takes later; past a palette's
    // worth of colours the places are kept and the indices filled in then.
    const bool placesFit = colours.colours.size() <= kPaletteSize;
    if (placesFit) {
        colours.pixels.clear();
    } else {
        colours.pixels.assign(found.begin(), found.end());
    }
    std::size_t next = 0;
    frame.runs.ForEach([&](std::uint32_t, std::span<std::uint8_t> indices) {
        if (placesFit) {
            for (std::uint8_t& index : indices) index = static_cast<std::uint8_t>(found[next++]);
        } else {
            std::fill(indices.begin(), indices.end(), std::uint8_t{0});
        }
    });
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
    frame.runs.ForEach(
        [&](std::uint32_t, std::span<std::uint8_t> pixels) { indices.Run(pixels, pixels.data()); });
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
    // Kept per thread: a frame encoded alone would otherwise fill a whole
    // table (64 KB) for a few hundred colours.
    struct ReusedIndex {
        std::optional<PaletteIndex> index;
    };
    std::optional<PaletteIndex>& reused = ThreadScratch<ReusedIndex>::Get().index;
    if (reused) {
        reused->Reindex(palette);
    } else {
        reused.emplace(palette);
    }
    PaletteIndex& index = *reused;
    bool leftOut = false;
    {
        PaletteSlots slots(index);
        leftOut = ScanFrame(frame, pixels, slots, runs);
    }
    runs.Finish(frame);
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
    // A frame not encoded yet is written with the terminator alone.
    return 8 + (frame.runs.Encoded() ? static_cast<std::int32_t>(frame.runs.Bytes().size()) : 4);
}

}  // namespace quenfrel
