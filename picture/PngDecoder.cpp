/*
 * Decodes a PNG front to back into one window of pixels, or refuses it with a sentence saying why.
 * The size claimed in the header is checked before libspng gets a context; libspng then pulls its
 * bytes through a callback that replays the header and shows the same bytes to a chunk tracker,
 * which later helps explain a failure. Rows arrive one at a time. Palette pictures are mostly
 * handled per colour and per count, others per pixel. Pixels beyond the window leave only counts,
 * and the chunks after the image must also read well before a result is returned.
 */
#include "picture/PngDecoder.h"

#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "base/EscapedText.h"
#include "model/ByteSources.h"
#include "model/Colour.h"
#include "picture/BmpHeader.h"

namespace quenfrel::picture {

namespace {

// 29 bytes: enough for width, height, depth and colour type, but short of the IHDR chunk's CRC,
// which libspng checks later.
constexpr std::size_t kHeaderEnd = 8 + 8 + 13;  // the signature and the IHDR chunk's data
// Deflate packs at most about 1032 bytes into one: a file smaller than its
// pixel data over that can't hold the picture it claims.
constexpr std::uint64_t kDeflateMostRatio = 1032;
// Chunks other than the pixels (text, colour profiles) are held while reading.
constexpr std::size_t kMostChunkBytes = std::size_t{16} << 20;
constexpr std::size_t kMostHeldChunkBytes = std::size_t{64} << 20;

// Adam7: each pass's first column and column step.
constexpr std::array<std::uint32_t, 7> kPassLeft = {0, 4, 0, 2, 0, 1, 0};
constexpr std::array<std::uint32_t, 7> kPassStep = {8, 8, 4, 4, 2, 2, 1};

// Each shifted byte is widened to unsigned first, as a top byte of 0x80 or more shifted as an int
// would reach the sign bit.
std::uint32_t BigEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Follows the chunks as the file's bytes pass on their way to the decoder, to
// name the chunk a failure is in, to see an animation's control chunk, and to
// check the CRC of a chunk the decoder gave up in.
class ChunkTrail {
public:
    // Takes the bytes in pieces of whatever size libspng asks for, so the position within a chunk
    // lives in the fields between calls. Each turn of the loop consumes bytes up to the next
    // boundary: data, stored CRC or header.
    void Pass(const std::uint8_t* bytes, std::size_t count) {
        while (count > 0) {
            // The signature passes through here too: nextHeader_ starts at 8, so its bytes count
            // as four of data and four of CRC. What they leave behind is harmless, since the first
            // header restarts crc_ and four new bytes push the old ones out of storedCrc_.
            if (passed_ < nextHeader_) {
                // The chunk's data, then its CRC.
                const std::uint64_t dataEnd = nextHeader_ - 4;
                if (passed_ < dataEnd) {
                    const auto data =
                        static_cast<std::size_t>(std::min<std::uint64_t>(count, dataEnd - passed_));
                    crc_ = crc32(crc_, bytes, static_cast<uInt>(data));
                    Skip(bytes, count, data);
                    continue;
                }
                const auto stored =
                    static_cast<std::size_t>(std::min<std::uint64_t>(count, nextHeader_ - passed_));
                for (std::size_t i = 0; i < stored; ++i) storedCrc_ = storedCrc_ << 8 | bytes[i];
                Skip(bytes, count, stored);
                continue;
            }
            // Gathered byte by byte, because a header may be split between two calls.
            header_[held_++] = *bytes;
            Skip(bytes, count, 1);
            if (held_ < header_.size()) continue;
            held_ = 0;
            current_.assign(reinterpret_cast<const char*>(header_.data() + 4), 4);
            // An acTL chunk makes the file animated only if it comes before the first IDAT, as the
            // APNG format has it; a later one is ignored.
            if (current_ == "IDAT") beforeImage_ = false;
            if (current_ == "acTL" && beforeImage_) animated_ = true;
            // A PNG chunk's CRC covers its type and data but not its length, so it starts from the
            // last four header bytes.
            crc_ = crc32(crc32(0, nullptr, 0), header_.data() + 4, 4);
            // passed_ already stands after the header here. For IHDR it is 16 and the length 13,
            // so the next header starts at 33 and the data ends at 29. An empty chunk leaves just
            // its four CRC bytes.
            nextHeader_ = passed_ + BigEndian32(header_.data()) + 4;  // data and CRC
        }
    }
    // Bytes still to come before the current chunk's CRC has passed.
    std::uint64_t LeftInChunk() const { return held_ == 0 ? nextHeader_ - passed_ : 0; }
    // False while part of the chunk is still to come, so a chunk cut off by the end of the file
    // counts as not matching.
    bool CrcMatches() const { return LeftInChunk() == 0 && crc_ == storedCrc_; }
    // The chunk whose header came last, shown safely.
    std::string Current() const { return base::EscapedText(current_); }
    bool Animated() const { return animated_; }

private:
    // Moves the caller's pointer and count along with the position in the file, so the three can't
    // drift apart.
    void Skip(const std::uint8_t*& bytes, std::size_t& count, std::size_t skipped) {
        passed_ += skipped;
        bytes += skipped;
        count -= skipped;
    }

    // Counted from the start of the file, signature included; nextHeader_ is on the same scale.
    std::uint64_t passed_ = 0;
    std::uint64_t nextHeader_ = 8;  // after the signature
    std::array<std::uint8_t, 8> header_{};
    // Bytes of header_ filled so far; back to 0 once a header is complete.
    std::size_t held_ = 0;
    std::string current_;
    uLong crc_ = 0;
    std::uint32_t storedCrc_ = 0;
    bool beforeImage_ = true;
    bool animated_ = false;
};

// The file as libspng reads it: the header already read, then the rest.
struct Stream {
    ByteSource& file;
    // The part of the header not yet handed to libspng; it shrinks to empty as the first reads
    // take it.
    std::span<const std::uint8_t> head;
    ChunkTrail trail;
    std::exception_ptr failure;  // thrown by the source; rethrown once libspng has returned
};

// libspng's read callback: it must fill the whole length or return an error. The bytes read ahead
// for the header check go out first, so the source never has to seek back.
int ReadStream(spng_ctx*, void* user, void* into, std::size_t length) {
    Stream& stream = *static_cast<Stream*>(user);
    auto* out = static_cast<std::uint8_t*>(into);
    std::size_t got = std::min(length, stream.head.size());
    std::copy_n(stream.head.begin(), got, out);
    stream.head = stream.head.subspan(got);
    try {
        while (got < length) {
            const std::size_t read = stream.file.Read(out + got, length - got);
            if (read == 0) break;
            got += read;
        }
    } catch (...) {
        // An exception must not unwind through libspng's C frames, so it is kept here and an error
        // code returned in its place.
        stream.failure = std::current_exception();
        return SPNG_IO_ERROR;
    }
    // A short read is passed on as well, so that the trail names the chunk the file really ends
    // in.
    stream.trail.Pass(out, got);
    return got == length ? 0 : SPNG_IO_EOF;
}

// A source may return fewer bytes than asked for; only a read of 0 is taken as the end. The result
// is below `count` when the file is shorter.
std::size_t ReadUpTo(ByteSource& file, std::uint8_t* into, std::size_t count) {
    std::size_t got = 0;
    while (got < count) {
        const std::size_t read = file.Read(into + got, count - got);
        if (read == 0) break;
        got += read;
    }
    return got;
}

// Why the decoder stopped, as a sentence that follows the file's name.
std::string Explain(int error, const ChunkTrail& trail, bool pixelsDone, bool crcMatches) {
    const std::string chunk = trail.Current();
    switch (error) {
        case SPNG_ECHUNK_CRC:
            return "damaged PNG: the checksum of chunk " + chunk + " does not match";
        case SPNG_EIDAT_STREAM:
        case SPNG_EZLIB:
            // Damaged bytes usually break inflation before libspng reaches the chunk's CRC, so a
            // mismatch found afterwards is named as the cause instead of the broken stream.
            if (!crcMatches)
                return "damaged PNG: the checksum of chunk " + chunk + " does not match";
            return pixelsDone ? "damaged PNG: the checksum of its pixel data (Adler-32) does not "
                                "match"
                              : "damaged PNG: its compressed pixel data is broken";
        case SPNG_EMEM:
            return "the picture is too large to hold in memory";
        case SPNG_IO_EOF:
        case SPNG_EOF:
            return "the file is not a valid PNG picture (it ends inside its " + chunk + " chunk)";
        case SPNG_EIDAT_TOO_SHORT:
            return "the file is not a valid PNG picture (its pixel data ends before its last row)";
        case SPNG_ECHUNK_TYPE:
            return "the file is not a valid PNG picture (a chunk is named \"" + chunk + "\")";
        case SPNG_ECHUNK_LIMITS:
        case SPNG_ECHUNK_STDLEN:
            return "the PNG file's chunk " + chunk + " is larger than a frame's file may hold (" +
                   std::to_string(kMostChunkBytes >> 20) + " MB)";
        case SPNG_ECHUNK_UNKNOWN_CRITICAL:
            return "the file is not a valid PNG picture (it holds an unknown critical chunk \"" +
                   chunk + "\")";
        default:
            return "the file is not a valid PNG picture (" + std::string(spng_strerror(error)) +
                   (chunk.empty() ? "" : ", in chunk " + chunk) + ")";
    }
}

// The file's claims checked from its header alone, before any pixel is read:
// empty if they hold.
std::string CheckHeader(std::span<const std::uint8_t> head, std::optional<std::uint64_t> fileSize) {
    // Bytes 8 to 11 hold the first chunk's length and 12 to 15 its type; width and height follow
    // at 16 and 20.
    if (head.size() < kHeaderEnd || std::memcmp(head.data() + 12, "IHDR", 4) != 0)
        return "the file ends inside its PNG header";
    const std::uint32_t width = BigEndian32(head.data() + 16);
    const std::uint32_t height = BigEndian32(head.data() + 20);
    if (width == 0 || height == 0)
        return "the PNG picture has no pixels (" + std::to_string(width) + " x " +
               std::to_string(height) + ")";
    if (width > std::uint32_t{kMaxDimension} || height > std::uint32_t{kMaxDimension})
        return "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
               " pixels; a frame can be at most " + std::to_string(kMaxDimension) +
               " pixels wide and high";
    const std::uint8_t bitDepth = head[24];
    const std::uint8_t colourType = head[25];
    // Grey and palette have one channel. An unknown colour type also counts as one here, which
    // keeps the estimate low and leaves its refusal to libspng.
    const std::uint32_t channels = colourType == 2   ? 3
                                   : colourType == 4 ? 2
                                   : colourType == 6 ? 4
                                                     : 1;
    // The depth is still unchecked at this point; a depth of 0 counts as one bit per pixel.
    const std::uint64_t bitsPerPixel = std::max<std::uint32_t>(channels * bitDepth, 1);
    // Each row is a filter byte and its pixels' bits.
    const std::uint64_t pixelData = std::uint64_t{height} * (1 + (width * bitsPerPixel + 7) / 8);
    // For 1000 x 1000 RGBA at 8 bits a row takes 4001 bytes and the picture 4,001,000, so a file
    // under 3877 bytes is refused. Interlacing only adds filter bytes and padding, so the bound
    // holds for it too. A source that doesn't know its size skips this test.
    if (fileSize && pixelData > kDeflateMostRatio * *fileSize)
        return "the file (" + std::to_string(*fileSize) +
               " bytes) is too small to hold a PNG picture of " + std::to_string(width) + " x " +
               std::to_string(height) + " pixels";
    return {};
}

// One palette index of a row of packed samples.
std::uint32_t Sample(const std::uint8_t* row, std::uint32_t x, std::uint8_t depth) {
    // Palette samples have 1, 2, 4 or 8 bits, so a sample never spans two bytes.
    if (depth == 8) return row[x];
    const std::uint32_t bit = x * depth;
    // The leftmost sample sits in the highest bits. At depth 2, x = 5 starts at bit 10: byte 1,
    // shift 8 - 2 - 2 = 4, mask 3.
    const std::uint32_t shift = 8 - depth - bit % 8;
    return (row[bit / 8] >> shift) & ((1u << depth) - 1u);
}

struct SpngFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

// The decoding itself; `rules` null keeps the colours as they are.
FrameWindowResult Decode(ByteSource& file, const PixelRules* rules, const WindowChoice& choose,
                         std::vector<std::uint32_t> storage) {
    FrameWindowResult result;
    std::array<std::uint8_t, kHeaderEnd> head{};
    const std::size_t got = ReadUpTo(file, head.data(), head.size());
    const std::span<const std::uint8_t> headBytes(head.data(), got);
    // Tested before the header's length, so that a short file of another kind is called not a PNG
    // rather than a PNG cut short.
    if (!HasPngSignature(headBytes)) {
        result.problem =
            Refusal("the file is not a PNG file (it does not start with the PNG signature)");
        return result;
    }
    if (std::string refused = CheckHeader(headBytes, file.Size()); !refused.empty()) {
        result.problem = Refusal(std::move(refused));
        return result;
    }

    // Owned from the start: the function leaves by many returns and by exceptions from the source,
    // `choose` or an allocation.
    const std::unique_ptr<spng_ctx, SpngFree> owned(spng_ctx_new(0));
    spng_ctx* ctx = owned.get();
    if (!ctx) throw std::bad_alloc();
    Stream stream{file, headBytes, {}, {}};
    // Both critical and ancillary chunks fail on a bad CRC, so damage in a text chunk refuses the
    // file as well.
    spng_set_crc_action(ctx, SPNG_CRC_ERROR, SPNG_CRC_ERROR);
    spng_set_chunk_limits(ctx, kMostChunkBytes, kMostHeldChunkBytes);
    spng_set_image_limits(ctx, static_cast<std::uint32_t>(kMaxDimension),
                          static_cast<std::uint32_t>(kMaxDimension));
    spng_set_png_stream(ctx, ReadStream, &stream);

    bool pixelsDone = false;
    // Every libspng error leaves through here. It may read on in the file, so decoding can't
    // continue after it.
    const auto failed = [&](int error) {
        // Broken pixel data may be a damaged chunk: its CRC tells.
        bool crcMatches = true;
        if (error == SPNG_EIDAT_STREAM || error == SPNG_EZLIB) {
            std::array<std::uint8_t, 4096> rest;
            // Reads to the end of the current chunk through ReadStream, not from the file
            // directly, because that is what feeds the trail its CRC. The bytes themselves are
            // dropped.
            while (!stream.failure && stream.trail.LeftInChunk() > 0) {
                const auto count = static_cast<std::size_t>(
                    std::min<std::uint64_t>(rest.size(), stream.trail.LeftInChunk()));
                if (ReadStream(ctx, &stream, rest.data(), count) != 0) break;
            }
            crcMatches = stream.trail.CrcMatches();
        }
        // The source's own exception takes precedence over the error code libspng made of it.
        if (stream.failure) std::rethrow_exception(stream.failure);
        // Drops the rows drawn so far, so that a refused file yields no partial picture.
        result = {};
        result.problem = Refusal(Explain(error, stream.trail, pixelsDone, crcMatches));
        return result;
    };

    spng_ihdr ihdr{};
    if (const int error = spng_get_ihdr(ctx, &ihdr)) return failed(error);
    const bool indexed = ihdr.color_type == SPNG_COLOR_TYPE_INDEXED;
    // Palette pictures keep their packed indices, which lets colours be drawn and counted per
    // index; everything else is converted to four bytes a pixel.
    const int format = indexed ? SPNG_FMT_PNG : SPNG_FMT_RGBA8;
    std::size_t imageBytes = 0;
    if (const int error = spng_decoded_image_size(ctx, format, &imageBytes)) return failed(error);
    // Progressive with no buffer: this only prepares the decoder, and the rows are fetched one by
    // one below.
    if (const int error =
            spng_decode_image(ctx, nullptr, 0, format, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE))
        return failed(error);
    spng_plte palette{};
    spng_trns transparency{};
    // A tRNS chunk is optional, so an error here just means there is none.
    const bool hasTrns = spng_get_trns(ctx, &transparency) == 0;
    if (indexed && spng_get_plte(ctx, &palette) != 0) return failed(SPNG_ENOPLTE);
    // Tells whether the format can carry transparency, not whether any pixel uses it.
    result.hasAlpha = hasTrns || ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
                      ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;

    // The palette as colours, with their alphas.
    std::array<std::uint32_t, 256> colours{};
    for (std::uint32_t i = 0; i < palette.n_entries; ++i) {
        const spng_plte_entry& entry = palette.entries[i];
        // tRNS may list fewer entries than the palette has; the remaining colours are opaque.
        const std::uint32_t alpha =
            hasTrns && i < transparency.n_type3_entries ? transparency.type3_alpha[i] : 255;
        // Red goes in the lowest byte: red 255, green 128, blue 0, alpha 255 gives 0xFF0080FF.
        colours[i] = std::uint32_t{entry.red} | std::uint32_t{entry.green} << 8 |
                     std::uint32_t{entry.blue} << 16 | alpha << 24;
    }

    const auto width = static_cast<std::int32_t>(ihdr.width);
    const auto height = static_cast<std::int32_t>(ihdr.height);
    WindowedPicture& picture = result.picture;
    picture.width = width;
    picture.height = height;
    PixelWindow window = choose(width, height);
    // The window is cut to the picture. In a picture 100 wide, left -10 and width 50 become left 0
    // and width 40; left 120 becomes 100 with width 0. The right and bottom edges need the uncut
    // left and top, so those are overwritten last.
    const std::int32_t left = std::clamp(window.left, 0, width);
    const std::int32_t top = std::clamp(window.top, 0, height);
    window.width = std::clamp(window.left + window.width, left, width) - left;
    window.height = std::clamp(window.top + window.height, top, height) - top;
    window.left = left;
    window.top = top;
    picture.window = window;
    picture.held.width = window.width;
    picture.held.height = window.height;
    picture.held.hasAlpha = false;
    picture.held.pixels = std::move(storage);
    // Reused storage keeps its old values here. That is fine because a picture decoded to its end
    // writes each pixel of the window.
    picture.held.pixels.resize(static_cast<std::size_t>(window.width) *
                               static_cast<std::size_t>(window.height));

    // imageBytes covers the whole picture, though only one row is ever allocated.
    std::vector<std::uint8_t> row(imageBytes / ihdr.height);
    std::vector<std::uint32_t> pixels(ihdr.width);
    const bool interlaced = ihdr.interlace_method != SPNG_INTERLACE_NONE;
    // How many scanlines the file holds: one a row, or one a row of each pass
    // that has pixels.
    std::uint64_t scanlineCount = ihdr.height;
    if (interlaced) {
        constexpr std::array<std::uint32_t, 7> kPassTop = {0, 0, 4, 0, 2, 0, 1};
        constexpr std::array<std::uint32_t, 7> kPassRowStep = {8, 8, 8, 4, 4, 2, 2};
        scanlineCount = 0;
        // Passes with no column or no row are skipped, as the file holds no scanlines for them. A
        // 4 x 4 picture skips the second and third passes and has 1 + 1 + 1 + 2 + 2 = 7.
        for (std::size_t pass = 0; pass < 7; ++pass) {
            if (ihdr.width <= kPassLeft[pass] || ihdr.height <= kPassTop[pass]) continue;
            scanlineCount +=
                (ihdr.height - kPassTop[pass] + kPassRowStep[pass] - 1) / kPassRowStep[pass];
        }
    }
    // A palette picture: each colour drawn once, its pixels counted, and the
    // counts turned into the rules' counts at the end.
    std::array<std::uint32_t, 256> drawnColours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        drawnColours[i] = result.hasAlpha ? colours[i] : colours[i] & 0x00FFFFFFu;
        // The counts returned here are dropped, since it isn't yet known how many pixels use the
        // colour.
        if (rules) ApplyPixelRules(std::span(&drawnColours[i], 1), result.hasAlpha, *rules);
    }
    std::array<std::uint64_t, 256> uses{};         // every pixel of each colour
    std::array<std::uint64_t, 256> usesOutside{};  // those outside the window
    // A byte of packed samples outside the window, counted as a whole.
    const std::uint32_t perByte = indexed && ihdr.bit_depth < 8 ? 8u / ihdr.bit_depth : 1u;
    std::array<std::uint64_t, 256> byteUses{};
    const auto addCounts = [&](const PixelCounts& counts, std::uint64_t times) {
        result.counts.Add(counts, times);
    };

    // The stipple draws by the pixel's place: then each pixel is drawn by itself.
    const bool byColour = indexed && !(rules && rules->alphaDither && result.hasAlpha);

    std::uint64_t scanlines = 0;
    for (bool finished = false; !finished;) {
        spng_row_info info{};
        if (const int error = spng_get_row_info(ctx, &info)) {
            if (error == SPNG_EOI) break;
            return failed(error);
        }
        // Packed samples of an interlaced pass are merged into the row, not written.
        if (interlaced && indexed) std::fill(row.begin(), row.end(), 0);
        // SPNG_EOI comes along with the last row, not after it: that row is still drawn, and the
        // loop ends afterwards.
        const int decoded = spng_decode_row(ctx, row.data(), row.size());
        if (decoded != 0 && decoded != SPNG_EOI) {
            // The pixel data's checksum is checked as its last row is decoded.
            pixelsDone = ++scanlines == scanlineCount;
            return failed(decoded);
        }
        ++scanlines;
        finished = decoded == SPNG_EOI;
        const std::uint32_t first = interlaced ? kPassLeft[static_cast<std::size_t>(info.pass)] : 0;
        const std::uint32_t step = interlaced ? kPassStep[static_cast<std::size_t>(info.pass)] : 1;
        const auto y = static_cast<std::int32_t>(info.row_num);
        const bool inRows = y >= window.top && y < window.top + window.height;
        // Null for a row outside the window, which inWindow also relies on.
        std::uint32_t* held =
            inRows ? picture.held.pixels.data() +
                         static_cast<std::size_t>(y - window.top) * std::size_t(window.width)
                   : nullptr;
        const auto inWindow = [&](std::uint32_t x) {
            const auto column = static_cast<std::int32_t>(x);
            return held && column >= window.left && column < window.left + window.width;
        };

        if (byColour) {
            std::uint32_t x = first;
            // A step of 1 covers full rows, including those of the last interlaced pass. Other
            // passes fill only some samples of each byte, so whole bytes can't be counted for
            // them.
            if (!held && step == 1) {
                // A row outside the window: whole bytes counted by their value.
                const std::uint32_t wholeBytes = ihdr.width / perByte;
                for (std::uint32_t b = 0; b < wholeBytes; ++b) ++byteUses[row[b]];
                // At depth 2 and width 10, two whole bytes cover 8 pixels and the loop below takes
                // the last 2 singly, so padding bits are not counted.
                x = wholeBytes * perByte;
            }
            for (; x < ihdr.width; x += step) {
                const std::uint32_t index = Sample(row.data(), x, ihdr.bit_depth);
                ++uses[index];
                if (inWindow(x)) {
                    held[static_cast<std::int32_t>(x) - window.left] = drawnColours[index];
                } else {
                    ++usesOutside[index];
                }
            }
            continue;
        }

        std::size_t count = 0;
        for (std::uint32_t x = first; x < ihdr.width; x += step) {
            if (indexed) {
                const std::uint32_t index = Sample(row.data(), x, ihdr.bit_depth);
                ++uses[index];  // only to find an index past the palette
                // An index past the palette reads a zero colour, still within the 256 entries; the
                // check after the last row refuses the file.
                pixels[count++] = colours[index];
                continue;
            }
            const std::uint8_t* p = row.data() + std::size_t{4} * x;
            pixels[count++] = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                              std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
        }
        // The pass's pixels are packed together, without the gaps between their columns, so the
        // rules get the first column, row and step to work out each one's place.
        const std::span<std::uint32_t> drawn(pixels.data(), count);
        if (rules) {
            addCounts(ApplyPixelRules(drawn, result.hasAlpha, *rules, {first, info.row_num, step}),
                      1);
        } else if (!result.hasAlpha) {
            for (std::uint32_t& pixel : drawn) pixel &= 0x00FFFFFFu;
        }
        // k follows x: with first 4 and step 8, drawn[2] belongs to column 20.
        std::size_t k = 0;
        for (std::uint32_t x = first; x < ihdr.width; x += step, ++k) {
            if (inWindow(x)) {
                held[static_cast<std::int32_t>(x) - window.left] = drawn[k];
            } else if (!IsTransparent(ColourToRgb555(drawn[k] & 0x00FFFFFFu))) {
                ++picture.opaqueOutside;
            }
        }
    }

    if (indexed) {
        for (std::uint32_t value = 0; value < 256; ++value) {
            if (byteUses[value] == 0) continue;
            // Spreads a byte's count over its samples. At depth 2, 0x1B holds the indices 0, 1, 2
            // and 3, and each gains the number of times the byte was seen. This has to come before
            // the palette check, which needs complete counts.
            for (std::uint32_t k = 0; k < perByte; ++k) {
                const auto byte = static_cast<std::uint8_t>(value);
                const std::uint32_t index = Sample(&byte, k, ihdr.bit_depth);
                uses[index] += byteUses[value];
                usesOutside[index] += byteUses[value];
            }
        }
        for (std::uint32_t index = 0; index < 256; ++index) {
            if (uses[index] == 0) continue;
            if (index >= palette.n_entries) {
                result = {};
                result.problem =
                    Refusal("the file is not a valid PNG picture (its pixels use colour " +
                            std::to_string(index) + " of a palette of " +
                            std::to_string(palette.n_entries) + ")");
                return result;
            }
            // Drawn pixel by pixel, the picture already has its counts; adding them here would
            // double them.
            if (!byColour) continue;
            if (rules) {
                // The rules change the colour in place, so they run on a fresh copy of the undrawn
                // colour: drawnColours has been through them once.
                std::uint32_t colour =
                    result.hasAlpha ? colours[index] : colours[index] & 0x00FFFFFFu;
                addCounts(ApplyPixelRules(std::span(&colour, 1), result.hasAlpha, *rules),
                          uses[index]);
            }
            if (!IsTransparent(ColourToRgb555(drawnColours[index] & 0x00FFFFFFu)))
                picture.opaqueOutside += usesOutside[index];
        }
    }
    // The rest of the file: the chunks to its end.
    pixelsDone = true;
    // Reading on makes damage or a cut after the pixels refuse the file too, though the picture is
    // already complete.
    if (const int error = spng_decode_chunks(ctx); error != 0 && error != SPNG_EOI)
        return failed(error);
    if (stream.failure) std::rethrow_exception(stream.failure);
    // Pixels drawn by rules leave held.hasAlpha false, whatever the file has; result.hasAlpha
    // still reports the file's own.
    if (!rules) picture.held.hasAlpha = result.hasAlpha;
    result.animated = stream.trail.Animated();
    return result;
}

}  // namespace

bool HasPngSignature(std::span<const std::uint8_t> file) {
    // The length is compared first, so that a shorter file is not read past its end.
    return file.size() >= sizeof kPngSignature &&
           std::memcmp(file.data(), kPngSignature, sizeof kPngSignature) == 0;
}

FrameWindowResult DecodePngWindow(ByteSource& file, const PixelRules& rules,
                                  const WindowChoice& choose, std::vector<std::uint32_t> storage) {
    return Decode(file, &rules, choose, std::move(storage));
}

DecodeResult DecodePng(std::span<const std::uint8_t> bytes) {
    MemorySource file(bytes);
    // The window is the whole picture and no rules apply, so the colours come out as stored, with
    // their alpha if the file has any.
    FrameWindowResult decoded = Decode(file, nullptr,
                                       [](std::int32_t width, std::int32_t height) {
                                           return PixelWindow{0, 0, width, height};
                                       },
                                       {});
    DecodeResult result;
    result.problem = std::move(decoded.problem);
    // The image stays empty for a refused file.
    if (result.ok()) result.image = std::move(decoded.picture.held);
    return result;
}

}  // namespace quenfrel::picture
