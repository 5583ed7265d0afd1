// Fits the colours of an animation's frames into one palette of at most 256
// RGB555 colours that all its frames share, so that art with more colours
// than the palette holds keeps its look instead of overflowing.
//
// The palette comes from the colours' histogram: the box of colours with the
// largest squared error is split where the two halves' error is least (a
// variance-minimising median cut) until there are as many boxes as colours
// allowed, and then refined by k-means. Each palette colour is the RGB555 value
// nearest its cluster's mean, never one of the transparent white and black.
// Every step is deterministic: the same frames give the same palette and the
// same pixels on every machine, in whatever order their colours are gathered.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace quenfrel {

// One frame's pixels, 0x00BBGGRR, rows from the top; rewritten in place.
struct QuantizerFrame {
    int width = 0;
    int height = 0;
    std::span<std::uint32_t> pixels;
};

struct QuantizeOptions {
    std::size_t maxColours = 256;
    bool dither = false;  // Floyd-Steinberg, within each frame's opaque pixels
};

struct QuantizeResult {
    std::vector<std::uint16_t> palette;  // the RGB555 colours chosen; empty when nothing changed
    bool changed = false;                // false when the colours fitted already
};

// The opaque colours of frames (those whose RGB555 value is not transparent),
// counted by their RGB555 value with the sums of their 8-bit channels, so that
// an animation's palette can be chosen without holding its frames.
class ColourHistogram {
public:
    struct Bin {
        std::uint16_t rgb555 = 0;
        std::uint64_t count = 0;
        std::array<std::uint64_t, 3> sum{};  // red, green, blue
    };

    ColourHistogram();
    void Add(std::span<const std::uint32_t> pixels);  // 0x00BBGGRR
    void Add(std::span<const Bin> bins);
    // The bins counted, in the order of their RGB555 values, and the
    // histogram emptied.
    std::vector<Bin> Drain();

private:
    // The bin of a value, made when the value is first counted.
    Bin& BinOf(std::uint16_t rgb555) {
        std::uint16_t& slot = slotOf_[rgb555];
        if (slot == 0) {
            bins_.emplace_back();
            slot = static_cast<std::uint16_t>(bins_.size());
            used_[rgb555 >> 6] |= std::uint64_t{1} << (rgb555 & 63);
        }
        return bins_[slot - 1u];
    }

    // Only the values counted have a bin: a frame's few colours take a few
    // kilobytes, not a bin for each of the 32,768 values (a megabyte that
    // each thread would map, clear and unmap again).
    std::vector<Bin> bins_;                  // in the order first counted
    std::vector<std::uint16_t> slotOf_;      // by RGB555 value: 1 + its bin's place, 0 for none
    std::array<std::uint64_t, 512> used_{};  // a bit for each value counted, in their order
};

// Runs `work(member)` for every member from 0 to `members` - 1 at the same
// time, each on a thread of its own, and returns once all have returned: the
// members may wait for one another.
struct ThreadsTogether {
    std::size_t members = 0;
    std::function<void(const std::function<void(std::size_t member)>& work)> run;
};

// The palette of at most `maxColours` that the gathered colours are fitted
// into; empty when they fit already. With `together`, the work that can be
// shared is shared out over its threads; the palette is the same.
std::vector<std::uint16_t> ChooseQuantizedPalette(ColourHistogram& histogram,
                                                  std::size_t maxColours,
                                                  const ThreadsTogether& together = {});

// Maps a frame's opaque pixels to `palette`, each to the colour nearest it (or,
// dithering, nearest it plus the error carried from its neighbours), written
// as that colour's widened RGB. Transparent pixels stay as they are.
void FitFrameColours(QuantizerFrame& frame, std::span<const std::uint16_t> palette, bool dither);

// All at once: the opaque pixels (those whose RGB555 value is not transparent) of all
// frames are mapped to the shared palette, each to the colour nearest it (or,
// dithering, nearest it plus the error carried from its neighbours), written
// as that colour's widened RGB. Transparent pixels stay as they are. When the
// opaque colours already fit in `maxColours` RGB555 values nothing changes.
QuantizeResult QuantizeFrames(std::span<QuantizerFrame> frames,
                              const QuantizeOptions& options = {});

}  // namespace quenfrel
