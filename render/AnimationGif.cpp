/*
 * Turns a patch entry into the description of a GIF: colours, delay and transparent indices are
 * settled at once, while the pixels of a frame are drawn when the `frame` callback is called. The
 * callback refers to the entry, which must therefore outlive the returned picture.
 */
#include "render/AnimationGif.h"

#include <algorithm>
#include <bitset>
#include <cmath>

#include "render/CommonCanvas.h"

namespace quenfrel::render {

int GifDelay(int fps) {
    // At 30 frames a second 3.33 becomes 3; above 200 the rounding would give 0, which the lower
    // bound lifts to 1. `fps` must be positive.
    return std::max(1, static_cast<int>(std::lround(100.0 / fps)));
}

std::optional<std::uint8_t> TransparentIndex(const PatchEntry& entry) {
    // A slot of value 0 will do even if runs use it, because IndexFrameOnCanvas turns such pixels
    // into the transparent index anyway.
    for (std::size_t slot = 0; slot < entry.palette.size(); ++slot) {
        if (entry.palette[slot] == 0) return static_cast<std::uint8_t>(slot);
    }
    std::bitset<256> used;
    for (const PatchFrame& frame : entry.frames) {
        for (const std::uint8_t index : frame.indices) used.set(index);
    }
    for (std::size_t slot = 0; slot < used.size(); ++slot) {
        if (!used.test(slot)) return static_cast<std::uint8_t>(slot);
    }
    return std::nullopt;
}

namespace {

// The two palette colours closest to each other; `from` the later slot.
picture::GifMerge NearestPair(const Palette& palette) {
    picture::GifMerge merge;
    int best = -1;
    for (std::size_t a = 0; a < palette.size(); ++a) {
        const picture::Rgba p = WidenRgb555(palette[a]);
        for (std::size_t b = a + 1; b < palette.size(); ++b) {
            const picture::Rgba q = WidenRgb555(palette[b]);
            const int dr = p.r - q.r, dg = p.g - q.g, db = p.b - q.b;
            const int distance = dr * dr + dg * dg + db * db;
            // The strict comparison keeps the first pair found among equally close ones; -1 means
            // that none has been measured yet.
            if (best < 0 || distance < best) {
                best = distance;
                merge.to = static_cast<std::uint8_t>(a);
                merge.from = static_cast<std::uint8_t>(b);
            }
        }
    }
    return merge;
}

}  // namespace

picture::GifPicture AnimationGif(const PatchEntry& entry, const CanvasBox& canvas, int fps) {
    picture::GifPicture picture;
    picture.width = canvas.Width();
    picture.height = canvas.Height();
    for (std::size_t slot = 0; slot < entry.palette.size(); ++slot) {
        if (entry.palette[slot] != 0) picture.colours[slot] = WidenRgb555(entry.palette[slot]);
    }
    picture.delayCentiseconds = GifDelay(fps);
    picture.frames = entry.frames.size();
    // One transparent index for all frames when there is one; else each frame's own.
    std::vector<std::uint8_t> transparent(entry.frames.size());
    if (const std::optional<std::uint8_t> shared = TransparentIndex(entry)) {
        picture.transparent = *shared;
        std::fill(transparent.begin(), transparent.end(), *shared);
    } else {
        for (std::size_t f = 0; f < entry.frames.size(); ++f) {
            // Reached only when every slot has a colour and is used by some frame; a single frame
            // may still leave one unused.
            std::bitset<256> used;
            for (const std::uint8_t index : entry.frames[f].indices) used.set(index);
            if (!used.all()) {
                std::size_t slot = 0;
                while (used.test(slot)) ++slot;
                transparent[f] = static_cast<std::uint8_t>(slot);
                continue;
            }
            // Found once from the palette alone, so all frames that use every slot share the same
            // merge.
            if (!picture.merge) picture.merge = NearestPair(entry.palette);
            picture::GifMerge& merge = *picture.merge;
            transparent[f] = merge.from;
            merge.frames.push_back(f);
            merge.pixels += static_cast<std::size_t>(std::count(
                entry.frames[f].indices.begin(), entry.frames[f].indices.end(), merge.from));
        }
        picture.transparent = transparent.empty() ? 0 : transparent[0];
    }
    const std::optional<picture::GifMerge> merge = picture.merge;
    picture.frame = [&entry, canvas, transparent, merge](std::size_t f) {
        picture::GifFrame frame;
        frame.transparent = transparent[f];
        // This also holds for a frame whose own unused slot happens to be `from`; the replacement
        // then finds nothing to change.
        if (merge && merge->from == transparent[f]) {
            PatchFrame merged = entry.frames[f];
            // Must come before the drawing: pixels still holding `from` would turn transparent. It
            // works on a copy, so the entry keeps its indices.
            std::replace(merged.indices.begin(), merged.indices.end(), merge->from, merge->to);
            frame.indices = IndexFrameOnCanvas(merged, entry.palette, canvas, frame.transparent);
        } else {
            frame.indices =
                IndexFrameOnCanvas(entry.frames[f], entry.palette, canvas, frame.transparent);
        }
        return frame;
    };
    return picture;
}

}  // namespace quenfrel::render
