/*
 * Chooses how to decode a frame's file from its first bytes and brings each kind to the same
 * result: a window of pixels with the rules applied, or a problem. Those bytes are already taken
 * from the source, so each decoder gets them back, either replayed in front of the rest or joined
 * to it in memory. PNGs and BMPs without alpha go to readers that cut the window themselves. A BMP
 * read for its alpha is decoded whole, given its alpha, and only then put through the rules and
 * cut.
 */
#include "picture/FrameFile.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Colour.h"
#include "picture/BmpAlpha.h"
#include "picture/PngDecoder.h"

namespace quenfrel::picture {

namespace {

// The first bytes a frame's file is told by: enough for a PNG's signature and
// for the pictures of other kinds that are named when given as frames.
constexpr std::size_t kHeadBytes = 12;

// Why a file that is neither a BMP nor a PNG can't be a frame, naming what it
// is when its first bytes tell.
std::string NeitherBmpNorPng(std::span<const std::uint8_t> head) {
    // The size test comes first, so a file shorter than the magic simply doesn't match. Bytes are
    // compared unsigned, since a plain char may be signed and 0xFF would then read as -1.
    const auto startsWith = [&](std::string_view magic, std::size_t at = 0) {
        return head.size() >= at + magic.size() &&
               std::equal(magic.begin(), magic.end(),
                          head.begin() + static_cast<std::ptrdiff_t>(at),
                          [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
    };
    // WebP needs the longest look: four bytes at offset 8, so 12 in all. The TIFF magics carry an
    // explicit length because they contain a zero byte, at which a plain literal would be cut off,
    // leaving just "MM" for the second.
    const char* kind = startsWith("\xFF\xD8\xFF")                             ? "JPEG"
                       : startsWith("GIF87a") || startsWith("GIF89a")         ? "GIF"
                       : startsWith("8BPS")                                   ? "Photoshop (PSD)"
                       : startsWith("RIFF") && startsWith("WEBP", 8)          ? "WebP"
                       : startsWith({"II*\0", 4}) || startsWith({"MM\0*", 4}) ? "TIFF"
                                                                              : nullptr;
    if (kind) return std::string("this is a ") + kind + " picture: save it as PNG or BMP";
    return "the file is neither a BMP nor a PNG picture (it starts with neither \"BM\" nor the "
           "PNG signature)";
}

// Gives the bytes already read from a source back before the rest of it.
class ReplayedHead : public ByteSource {
public:
    ReplayedHead(ByteSource& rest, std::span<const std::uint8_t> head) : rest_(rest), head_(head) {}
    std::optional<std::uint64_t> Size() const override { return rest_.Size(); }
    std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
        // The head is used up before the source is touched, and one call may span both: with 12
        // bytes held, a request for 14 takes 12 from the head and 2 from the source. Joining them
        // matters to callers that take a short count for the end of the file, as ReadRest does.
        const std::size_t replayed = std::min(count, head_.size());
        std::copy_n(head_.begin(), replayed, buffer);
        head_ = head_.subspan(replayed);
        return replayed + (count > replayed ? rest_.Read(buffer + replayed, count - replayed) : 0);
    }

private:
    ByteSource& rest_;
    std::span<const std::uint8_t> head_;
};

// A file that fails to read throws, as the source does.
std::vector<std::uint8_t> ReadRest(ByteSource& file, std::span<const std::uint8_t> head) {
    std::vector<std::uint8_t> bytes(head.begin(), head.end());
    std::uint8_t chunk[1 << 16];
    for (;;) {
        const std::size_t got = file.Read(chunk, sizeof chunk);
        bytes.insert(bytes.end(), chunk, chunk + got);
        // A short read is taken as the end, so the source must fill the buffer whenever it has
        // enough bytes left. A rest of exactly 65536 bytes takes a second read, which returns 0.
        if (got < sizeof chunk) break;
    }
    return bytes;
}

// Applies the rules to a whole picture and keeps the window of it.
FrameWindowResult CutWindow(Image image, const PixelRules& rules, const WindowChoice& choose) {
    FrameWindowResult result;
    result.hasAlpha = image.hasAlpha;
    // Row by row: the stipple of --alpha-dither draws by the pixel's place.
    const auto rowWidth = static_cast<std::size_t>(image.width);
    // The rules run over the whole picture before the cut, because the count of opaque pixels
    // outside the window below looks at the colours they leave. The counts therefore cover the
    // whole picture too.
    for (std::int32_t y = 0; y < image.height; ++y) {
        const PixelCounts counts = ApplyPixelRules(
            std::span(image.pixels).subspan(static_cast<std::size_t>(y) * rowWidth, rowWidth),
            image.hasAlpha, rules, {0, static_cast<std::uint32_t>(y), 1});
        result.counts.Add(counts);
    }
    WindowedPicture& picture = result.picture;
    picture.width = image.width;
    picture.height = image.height;
    PixelWindow window = choose(image.width, image.height);
    // The chosen window may reach past the picture, so its edges are clamped and its size taken
    // from them. For a picture 100 wide, left -10 and width 50 give edges 0 and 40, so width 40; a
    // window wholly to one side comes out with width 0. The right edge is computed from the
    // unclamped left, so `window.left` must not be replaced before then.
    const std::int32_t left = std::clamp(window.left, 0, image.width);
    const std::int32_t top = std::clamp(window.top, 0, image.height);
    window.width = std::clamp(window.left + window.width, left, image.width) - left;
    window.height = std::clamp(window.top + window.height, top, image.height) - top;
    window.left = left;
    window.top = top;
    picture.window = window;
    picture.held.width = window.width;
    picture.held.height = window.height;
    picture.held.pixels.reserve(static_cast<std::size_t>(window.width) *
                                static_cast<std::size_t>(window.height));
    const auto width = static_cast<std::size_t>(image.width);
    for (std::int32_t y = 0; y < image.height; ++y) {
        const std::uint32_t* row = image.pixels.data() + static_cast<std::size_t>(y) * width;
        const bool inRows = y >= window.top && y < window.top + window.height;
        for (std::int32_t x = 0; x < image.width; ++x) {
            // Pixels are appended in row order, which leaves the held rows packed with no gaps. In
            // a 4 by 3 picture with a 2 by 1 window at column 1, row 1, two pixels are kept and
            // the other ten are tested for being opaque.
            if (inRows && x >= window.left && x < window.left + window.width) {
                picture.held.pixels.push_back(row[x]);
            } else if (!IsTransparent(ColourToRgb555(row[x]))) {
                ++picture.opaqueOutside;
            }
        }
    }
    return result;
}

}  // namespace

FrameWindowResult LoadFrameWindow(ByteSource& file, const FrameFileOptions& options,
                                  const PixelRules& rules, const WindowChoice& choose,
                                  std::vector<std::uint32_t> storage, Rgb555Image codeStorage) {
    FrameWindowResult result;
    std::array<std::uint8_t, kHeadBytes> start{};
    const std::size_t got = file.Read(start.data(), start.size());
    // Spans only the bytes really read, so the zeros that pad a short file's array are never
    // matched against.
    const std::span<const std::uint8_t> head(start.data(), got);
    const bool png = HasPngSignature(head);
    const bool bmp = got >= 2 && head[0] == 'B' && head[1] == 'M';
    // Tested first, since an empty file also has neither signature and would get the less fitting
    // message.
    if (got == 0) {
        result.problem = Refusal("the file is empty");
    } else if (!png && !bmp) {
        result.problem = Refusal(NeitherBmpNorPng(head));
    } else if (png) {
        ReplayedHead whole(file, head);
        result = DecodePngWindow(whole, rules, choose, std::move(storage));
        // Set after the decoding, whose result replaces the whole of `result`.
        result.picture.codes = std::move(codeStorage);  // kept for the next picture, unused
        return result;
    } else if (!options.bmpAlpha) {
        ReplayedHead whole(file, head);
        const BandRule bands{rules.keepBlack, rules.keepWhite};
        WindowResult window = DecodeBmpWindow(whole, choose, std::move(storage), bands,
                                              options.rgb555, std::move(codeStorage));
        result.problem = std::move(window.problem);
        result.picture = std::move(window.picture);
        // Pixels held as codes had the band rule taken while they were read, so only the counts
        // are copied over. Pixels held as colours go through the rules here, with false for alpha.
        if (result.picture.rgb555) {
            result.counts.nearBlack = result.picture.codes.bands.black;
            result.counts.nearWhite = result.picture.codes.bands.white;
        } else {
            result.counts = ApplyPixelRules(result.picture.held.pixels, false, rules);
        }
    } else {
        const std::vector<std::uint8_t> bytes = ReadRest(file, head);
        DecodeResult decoded = DecodeBmp(bytes);
        if (!decoded.ok()) {
            result.problem = std::move(decoded.problem);
            return result;
        }
        // Works from the same file bytes as the decoder and must come before the cut, where
        // `hasAlpha` and the pixels' alpha steer the rules.
        ReadBmpAlpha(bytes, decoded.image);
        return CutWindow(std::move(decoded.image), rules, choose);
    }
    return result;
}
}  // namespace quenfrel::picture
