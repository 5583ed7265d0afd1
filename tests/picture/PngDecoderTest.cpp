// PNG frames: every colour type and bit depth, interlaced and not, with and
// without transparency, read to the colours the samples stand for. The same
// table runs in the Windows build, so both read identical pixels.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "model/ByteSources.h"
#include "picture/FrameFile.h"
#include "picture/PngDecoder.h"
#include "tests/support/BmpFixture.h"
#include "tests/support/BmpWriter.h"
#include "tests/support/FrameFileLoading.h"
#include "tests/support/PngWriter.h"
#include "tests/support/TempFolder.h"

namespace quenfrel::picture {
namespace {

using test::PngBytes;
using test::PngLayout;
using test::SamplesPerPixel;

// One row of the format table. Layout builds a picture from it and Describe names it in failure
// messages.
struct FormatCase {
    // PNG's own numbers: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGB with alpha.
    std::uint8_t colourType;
    std::uint8_t bitDepth;
    bool interlaced;
    bool transparentKey;  // a tRNS chunk: a colour key, or the palette's alphas
};

// 13 x 9 covers every Adam7 pass with a partial last block.
constexpr int kWidth = 13, kHeight = 9;

// Fills the samples row by row from the top, interleaved by pixel, and always the same way for the
// same case. Expected relies on that order, on the fixed size and on the first pixel being the
// colour key.
PngLayout Layout(const FormatCase& c) {
    PngLayout png;
    png.width = kWidth;
    png.height = kHeight;
    png.colourType = c.colourType;
    png.bitDepth = c.bitDepth;
    png.interlaced = c.interlaced;
    const int samples = SamplesPerPixel(c.colourType);
    // Samples stay below this limit. For palette pictures it is also the number of entries, at
    // most 40, so an 8-bit palette picture has indexes that fit the byte but not the palette,
    // which a later test uses. For 16 bits it is 65536.
    const std::uint32_t limit =
        c.colourType == 3 ? std::min(1u << c.bitDepth, 40u) : 1u << c.bitDepth;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            for (int s = 0; s < samples; ++s) {
                // Scatters the values without a random source. The arithmetic is unsigned, so its
                // overflow wraps in a defined way, and the shift applies to the whole product,
                // dropping its weakest low bits.
                const std::uint32_t v = (x * 7919u + y * 104729u + s * 31u) * 2654435761u >> 7;
                png.samples.push_back(static_cast<std::uint16_t>(v % limit));
            }
        }
    }
    if (c.colourType == 3) {
        // The casts wrap on purpose-free terms such as 7 * 37 = 259, which becomes 3; the entries
        // need only differ from each other.
        for (std::uint32_t i = 0; i < limit; ++i)
            png.palette.push_back({static_cast<std::uint8_t>(i * 37),
                                   static_cast<std::uint8_t>(i * 11 + 5),
                                   static_cast<std::uint8_t>(255 - i * 3)});
        if (c.transparentKey) {
            // Only the first half of the palette gets an alpha, so the rest must be read as
            // opaque: with 2 bits, entries 0 and 1 get alpha 0 and 50, while 2 and 3 are not
            // listed.
            for (std::uint32_t i = 0; i < limit / 2; ++i)
                png.trns.push_back(static_cast<std::uint8_t>(i * 50));
        }
    } else if (c.transparentKey) {
        // The first pixel's colour is the key.
        for (int s = 0; s < samples; ++s) {
            // The key holds two bytes per sample, high byte first, even when the samples are
            // shallower than 16 bits: two bytes for grey, six for RGB.
            png.trns.push_back(static_cast<std::uint8_t>(png.samples[s] >> 8));
            png.trns.push_back(static_cast<std::uint8_t>(png.samples[s]));
        }
    }
    return png;
}

// An 8-bit component from a sample of the given depth: low depths scaled up to
// fill 0..255, 16 bits cut to their high byte.
std::uint32_t Component(std::uint16_t sample, std::uint8_t depth) {
    if (depth == 16) return sample >> 8;
    // A 2-bit sample of 2 gives 2 * 255 / 3 = 170 and a 1-bit sample of 1 gives 255, while 8-bit
    // samples stay as they are.
    return sample * 255u / ((1u << depth) - 1u);
}

// Works out the colours straight from the samples, without the decoder, for pictures made by
// Layout. It reads kWidth x kHeight pixels whatever size the layout states.
std::vector<std::uint32_t> Expected(const PngLayout& png) {
    std::vector<std::uint32_t> pixels;
    const int samples = SamplesPerPixel(png.colourType);
    // Layout uses the first pixel as the key, so its samples can stand in for the tRNS bytes. They
    // are looked at only when a tRNS chunk is there.
    const std::uint16_t* key = png.samples.data();
    for (std::size_t p = 0; p < std::size_t{kWidth} * kHeight; ++p) {
        const std::uint16_t* s = &png.samples[p * samples];
        std::uint32_t r = 0, g = 0, b = 0, a = 255;
        switch (png.colourType) {
            case 0:
            case 4:
                r = g = b = Component(s[0], png.bitDepth);
                if (png.colourType == 4) a = Component(s[1], png.bitDepth);
                // Compares whole samples, not the 8-bit components, so two 16-bit greys that
                // differ only in their low byte are not both made transparent.
                if (!png.trns.empty() && s[0] == key[0]) a = 0;
                break;
            case 2:
            case 6:
                r = Component(s[0], png.bitDepth);
                g = Component(s[1], png.bitDepth);
                b = Component(s[2], png.bitDepth);
                if (png.colourType == 6) a = Component(s[3], png.bitDepth);
                if (!png.trns.empty() && s[0] == key[0] && s[1] == key[1] && s[2] == key[2]) a = 0;
                break;
            case 3:
                r = png.palette[s[0]][0];
                g = png.palette[s[0]][1];
                b = png.palette[s[0]][2];
                // An index past the end of the tRNS list keeps the alpha of 255 set above.
                if (s[0] < png.trns.size()) a = png.trns[s[0]];
                break;
        }
        // Without any alpha source the top byte stays 0, not 255, so a reader that marked such
        // pixels opaque there would fail the comparison.
        const bool hasAlpha = png.colourType == 4 || png.colourType == 6 || !png.trns.empty();
        pixels.push_back(r | g << 8 | b << 16 | (hasAlpha ? a << 24 : 0));
    }
    return pixels;
}

std::string Describe(const FormatCase& c) {
    return "colour type " + std::to_string(c.colourType) + ", " + std::to_string(c.bitDepth) +
           " bits" + (c.interlaced ? ", interlaced" : "") + (c.transparentKey ? ", tRNS" : "");
}

TEST(PngDecoder, ReadsEveryColourTypeAndBitDepthToTheSamplesColours) {
    std::vector<FormatCase> cases;
    // 15 pairs of type and depth, each plain and interlaced, make 30 cases. The 11 pairs below
    // type 4 come again with tRNS, which adds 22, so 52 in all.
    const std::pair<std::uint8_t, std::vector<std::uint8_t>> depths[] = {
        {0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
    for (const auto& [type, bits] : depths) {
        for (std::uint8_t depth : bits) {
            for (bool interlaced : {false, true}) {
                cases.push_back({type, depth, interlaced, false});
                // Types 4 and 6 carry an alpha sample in every pixel, and PNG allows no tRNS chunk
                // with them.
                if (type < 4) cases.push_back({type, depth, interlaced, true});
            }
        }
    }
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(Describe(c));
        const PngLayout png = Layout(c);
        const DecodeResult result = DecodePng(PngBytes(png));
        ASSERT_TRUE(result.ok()) << result.problem->reason;
        EXPECT_EQ(result.image.width, kWidth);
        EXPECT_EQ(result.image.height, kHeight);
        // Alpha is reported for the alpha types and for any tRNS chunk, the same rule by which
        // Expected fills the top byte.
        EXPECT_EQ(result.image.hasAlpha, c.colourType >= 4 || c.transparentKey);
        EXPECT_EQ(result.image.pixels, Expected(png));
    }
}

TEST(PngDecoder, RefusesBrokenFilesWithAReason) {
    PngLayout small = Layout({2, 8, false, false});
    const std::vector<std::uint8_t> good = PngBytes(small);
    std::vector<std::uint8_t> cutInData(
        good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    // 20 bytes hold the 8-byte signature, the length and type of IHDR and only the width out of
    // its 13 bytes of data.
    std::vector<std::uint8_t> cutInHeader(good.begin(), good.begin() + 20);
    PngLayout huge = small;
    huge.width = 40000;  // refused from the header, before any pixel is read
    huge.height = 1;
    // One row of 40000 RGB pixels, so that the samples match the size and only the width is at
    // fault.
    huge.samples.assign(3 * 40000, 0);
    // The small picture's file claiming 30000 x 30000 pixels (IHDR's CRC is not checked).
    std::vector<std::uint8_t> claiming = PngBytes(small);
    // IHDR's data starts at byte 16 with the width, and the height follows at 20, both high byte
    // first. 30000 is below the limit of 32767, so the refusal has to come from comparing the
    // claimed size with the file's length.
    for (int at : {16, 20}) {
        claiming[at] = 0;
        claiming[at + 1] = 0;
        claiming[at + 2] = 0x75;  // 30000 = 0x7530
        claiming[at + 3] = 0x30;
    }
    PngLayout empty = small;
    empty.width = 0;
    const struct {
        const char* what;
        std::vector<std::uint8_t> file;
        const char* reason;
    } cases[] = {
        {"cut in its pixel data", cutInData, "not a valid PNG picture"},
        {"cut in its header", cutInHeader, "ends inside its PNG header"},
        {"wider than a frame", PngBytes(huge), "a frame can be at most 32767 pixels"},
        {"no pixels", PngBytes(empty), "has no pixels"},
        {"more pixels than its bytes can hold", claiming, "too small to hold a PNG picture"},
        {"no signature", std::vector<std::uint8_t>(good.begin() + 1, good.end()), "PNG signature"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DecodeResult result = DecodePng(c.file);
        EXPECT_FALSE(result.ok());
        // Only a fragment of the sentence is compared here, so each fragment has to be one that
        // tells its cause from the others.
        EXPECT_NE(ReasonOf(result).find(c.reason), std::string::npos) << ReasonOf(result);
        // A refused file must leave no partly decoded pixels behind.
        EXPECT_TRUE(result.image.pixels.empty());
    }
}

// Where a chunk of `type` starts in a PNG file (its length field).
std::size_t ChunkAt(const std::vector<std::uint8_t>& file, const char* type) {
    // Starts after the 8-byte signature and steps over each chunk: 12 bytes for length, type and
    // CRC, plus the data. IHDR with its 13 bytes leads from 8 to 33.
    for (std::size_t at = 8; at + 8 <= file.size();) {
        if (std::equal(type, type + 4, file.begin() + static_cast<std::ptrdiff_t>(at + 4)))
            return at;
        const std::size_t length = std::size_t{file[at]} << 24 | std::size_t{file[at + 1]} << 16 |
                                   std::size_t{file[at + 2]} << 8 | file[at + 3];
        at += 12 + length;
    }
    // A missing chunk marks the test as failed but does not end it; the caller goes on with offset
    // 0.
    ADD_FAILURE() << "no chunk " << type;
    return 0;
}

// The chunk's CRC made right again after its data was changed.
void FixCrc(std::vector<std::uint8_t>& file, std::size_t at) {
    const std::size_t length = std::size_t{file[at]} << 24 | std::size_t{file[at + 1]} << 16 |
                               std::size_t{file[at + 2]} << 8 | file[at + 3];
    // A chunk's CRC covers its type and data but not its length field, hence the start at 4 and
    // the 4 extra bytes. It is stored high byte first, right after the data.
    const std::uint32_t crc = test::png_detail::Crc32(file.data() + at + 4, length + 4);
    for (int i = 0; i < 4; ++i)
        file[at + 8 + length + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(crc >> (24 - 8 * i));
}

// Files that a reader trusting its input got wrong: each read exactly, or
// refused with the sentence that says why. The checksums are checked.
TEST(PngDecoder, ChecksEveryChecksumAndIndexAndReadsOddButValidFiles) {
    const PngLayout plain = Layout({2, 8, false, false});
    PngLayout emptyFirstIdat = plain;
    emptyFirstIdat.emptyFirstIdat = true;
    PngLayout badIndex = Layout({3, 8, false, false});
    // Sample 13 + 3 = 16 is column 3 of the second row. 200 fits an 8-bit sample, so only a
    // comparison with the palette's size can catch it.
    badIndex.samples[kWidth + 3] = 200;  // row 2; the palette holds 40 colours
    PngLayout badLowIndex = Layout({3, 4, true, true});
    // Cut from 16 entries to 12, which leaves 12 to 15 as values that 4 bits can hold but the
    // palette cannot answer. The alphas are shortened from 8 to 6.
    badLowIndex.palette.resize(12);
    badLowIndex.trns.resize(6);
    // Brings every sample into the shorter palette first, so that the one set below is the only
    // bad index and the message must name 13.
    for (std::uint16_t& sample : badLowIndex.samples) sample %= 12;
    // Column 7 of an even row arrives in the sixth of Adam7's seven passes, so the index check has
    // to cover the late passes too.
    badLowIndex.samples[2 * kWidth + 7] = 13;  // row 3
    std::vector<std::uint8_t> badCrc = PngBytes(plain);
    // The 8 steps over the chunk's length and type; the changed byte is the 21st of its data.
    badCrc[ChunkAt(badCrc, "IDAT") + 8 + 20] ^= 0x40;  // a pixel changed after the CRC was made
    std::vector<std::uint8_t> badAdler = badCrc;
    // The same damage with a matching CRC passes the chunk check, so the Adler-32 at the end of
    // the zlib stream is what has to catch it.
    FixCrc(badAdler, ChunkAt(badAdler, "IDAT"));
    std::vector<std::uint8_t> badHeaderCrc = PngBytes(plain);
    // 8 bytes of signature, 8 of length and type, then the last of IHDR's 13 bytes of data.
    badHeaderCrc[8 + 8 + 12] ^= 1;  // IHDR's interlace byte: 1, as if Adam7
    PngLayout escapeName = plain;
    // PNG marks a chunk as critical when bit 5 of its first byte is clear. It is clear in 0x1B, so
    // the reader may not skip this chunk and has to name it. The message must show the escape byte
    // as text, not send it to a terminal.
    escapeName.chunksBeforeImage.push_back({"\x1B[2J", {}});
    const struct {
        const char* what;
        std::vector<std::uint8_t> file;
        const char* error;  // empty: read as `plain`'s pixels
    } cases[] = {
        {"an empty first IDAT", PngBytes(emptyFirstIdat), ""},
        {"a palette index past the PLTE", PngBytes(badIndex),
         "the file is not a valid PNG picture (its pixels use colour 200 of a palette of 40)"},
        {"a 4-bit interlaced index past the PLTE", PngBytes(badLowIndex),
         "the file is not a valid PNG picture (its pixels use colour 13 of a palette of 12)"},
        {"a pixel changed after the CRC", badCrc,
         "damaged PNG: the checksum of chunk IDAT does not match"},
        {"a pixel changed and the CRC made again", badAdler,
         "damaged PNG: the checksum of its pixel data (Adler-32) does not match"},
        {"IHDR changed after its CRC", badHeaderCrc,
         "damaged PNG: the checksum of chunk IHDR does not match"},
        {"a chunk named ESC[2J", PngBytes(escapeName),
         "the file is not a valid PNG picture (it holds an unknown critical chunk "
         "\"\\x1B[2J\")"},
    };
    const std::vector<std::uint32_t> expected = Expected(plain);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DecodeResult result = DecodePng(c.file);
        // The whole sentence is compared. For a file that is read the reason must be empty, so
        // this line also checks which files succeed.
        EXPECT_EQ(ReasonOf(result), c.error);
        if (result.ok()) {
            EXPECT_EQ(result.image.pixels, expected);
        }
    }
}

// An animated PNG gives its default image, and says that it is animated.
TEST(PngDecoder, ReadsTheDefaultImageOfAnAnimatedPng) {
    PngLayout png = Layout({6, 8, false, false});
    // The animation header: two frames and a play count of 0, each a 32-bit number with the high
    // byte first.
    png.chunksBeforeImage.push_back({"acTL", {0, 0, 0, 2, 0, 0, 0, 0}});
    const std::vector<std::uint8_t> file = PngBytes(png);
    MemorySource source(file);
    const FrameWindowResult result =
        DecodePngWindow(source, {.alphaThreshold = 0}, [](std::int32_t width, std::int32_t height) {
            return PixelWindow{0, 0, width, height};
        });
    ASSERT_TRUE(result.ok()) << result.problem->reason;
    EXPECT_TRUE(result.animated);
    std::vector<std::uint32_t> expected = Expected(png);
    for (std::uint32_t& pixel : expected) pixel &= 0x00FFFFFF;
    ApplyPixelRules(expected, false, {});
    EXPECT_EQ(result.picture.held.pixels.size(), expected.size());
    // The same picture without the acTL chunk, to show that the flag comes from that chunk.
    const std::vector<std::uint8_t> stillFile = PngBytes(Layout({6, 8, false, false}));
    MemorySource still(stillFile);
    EXPECT_FALSE(DecodePngWindow(still, {}, [](std::int32_t w, std::int32_t h) {
                     return PixelWindow{0, 0, w, h};
                 }).animated);
}

// The file's first bytes, not its name, choose the reader.
TEST(FrameFile, OpensBmpAndPngByTheirContent) {
    // The first two files bear each other's extension, so a reader chosen by name would fail on
    // both.
    test::TempFolder folder;
    const PngLayout png = Layout({6, 8, true, false});
    test::WriteFile(folder.path() / "really-a-png.bmp", PngBytes(png));
    test::Picture picture(3, 2, 0x123456);
    test::WriteBmpFile(folder.path() / "really-a-bmp.png", picture);
    test::WriteFile(folder.path() / "empty.png", {});
    test::WriteFile(folder.path() / "text.bmp", {'h', 'e', 'l', 'l', 'o'});

    const DecodeResult fromPng = LoadFrameFile(folder.path() / "really-a-png.bmp");
    ASSERT_TRUE(fromPng.ok()) << fromPng.problem->reason;
    EXPECT_EQ(fromPng.image.pixels, Expected(png));
    const DecodeResult fromBmp = LoadFrameFile(folder.path() / "really-a-bmp.png");
    ASSERT_TRUE(fromBmp.ok()) << fromBmp.problem->reason;
    EXPECT_EQ(fromBmp.image.pixels, picture.pixels);
    // This picture carries no alpha, and the PNG above does, so the flag follows the content as
    // well.
    EXPECT_FALSE(fromBmp.image.hasAlpha);

    // An empty file, an unknown kind and a missing file each have their own reason.
    EXPECT_EQ(ReasonOf(LoadFrameFile(folder.path() / "empty.png")), "the file is empty");
    EXPECT_NE(ReasonOf(LoadFrameFile(folder.path() / "text.bmp")).find("neither a BMP nor a PNG"),
              std::string::npos);
    EXPECT_EQ(ReasonOf(LoadFrameFile(folder.path() / "missing.png")), "the file cannot be opened");
    // Pictures of other kinds are named.
    const struct {
        std::vector<std::uint8_t> start;
        const char* kind;
    } others[] = {
        {{0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0, 1}, "JPEG"},
        {{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0}, "GIF"},
        {{'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0}, "Photoshop (PSD)"},
        {{'R', 'I', 'F', 'F', 9, 0, 0, 0, 'W', 'E', 'B', 'P'}, "WebP"},
        {{'I', 'I', '*', 0, 8, 0, 0, 0}, "TIFF"},
        {{'M', 'M', 0, '*', 0, 0, 0, 8}, "TIFF"},
    };
    for (const auto& other : others) {
        MemorySource source(other.start);
        EXPECT_EQ(ReasonOf(LoadFrameWindow(source, {}, {},
                                           [](std::int32_t w, std::int32_t h) {
                                               return PixelWindow{0, 0, w, h};
                                           })),
                  std::string("this is a ") + other.kind + " picture: save it as PNG or BMP");
    }
}

// A BMP without alpha is drawn by its band rule and its band pixels counted.
TEST(FrameFile, DrawsTheBandsOfAPictureWithoutAlphaByItsRule) {
    // Two colours at or near black, one white and one plain red, which belongs to neither band.
    const std::vector<std::uint32_t> read = {0x000000, 0x050505, 0xFFFFFF, 0x0000FF};
    test::Picture picture(4, 1);
    picture.pixels = read;
    const std::vector<std::uint8_t> bmp = test::BmpBytes(picture);
    // Only the black rule is set: both dark pixels become kVisibleBlack, 0x050505 included, while
    // the white one is counted but keeps its colour.
    const PixelRules keepBlack{.keepBlack = true};
    const auto whole = [](std::int32_t w, std::int32_t h) { return PixelWindow{0, 0, w, h}; };
    MemorySource source(bmp);
    const FrameWindowResult drawn = LoadFrameWindow(source, {}, keepBlack, whole);
    EXPECT_EQ(drawn.counts.nearBlack, 2u);
    EXPECT_EQ(drawn.counts.nearWhite, 1u);
    EXPECT_EQ(drawn.picture.held.pixels,
              (std::vector<std::uint32_t>{kVisibleBlack, kVisibleBlack, 0xFFFFFF, 0x0000FF}));
}

// Four pixels, alpha 0, 0x40, 0x80 and 0xFF, of a 32-bit BMP laid out by `layout`.
std::vector<std::uint8_t> AlphaBmp(test::BmpLayout layout) {
    // The layout is a copy, so the caller's stays as it was. The width, depth and pixels are
    // overwritten here; the header's size, compression and masks remain the caller's choice.
    layout.width = 4;
    layout.bitCount = 32;
    // Each pixel is stored as blue, green, red and the fourth byte, so the first reads as the
    // colour 0x102030, with blue in the third byte.
    layout.pixels = {0x10, 0x20, 0x30, 0x00, 0x11, 0x21, 0x31, 0x40,
                     0x12, 0x22, 0x32, 0x80, 0x13, 0x23, 0x33, 0xFF};
    return test::MakeBmp(layout);
}

// Only a header that gives an alpha mask, and only when asked, brings alpha.
TEST(FrameFile, ReadsTheAlphaOfA32BitBmpWhenAskedAndTheHeaderGivesIt) {
    test::TempFolder folder;
    test::BmpLayout alphaBitfields;
    alphaBitfields.compression = 6;  // BI_ALPHABITFIELDS, masks after the info header
    alphaBitfields.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    std::vector<std::uint8_t> v5 = AlphaBmp([] {
        test::BmpLayout layout;
        layout.headerSize = 124;
        layout.compression = 3;  // BI_BITFIELDS, masks inside the header
        return layout;
    }());
    const std::uint32_t masks[] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    // The masks start at byte 54, which is 14 bytes of file header plus 40 into the info header.
    // They are written low byte first: red at 54, green at 58, blue at 62 and alpha at 66.
    for (std::size_t i = 0; i < 16; ++i)
        v5[54 + i] = static_cast<std::uint8_t>(masks[i / 4] >> (8 * (i % 4)));
    std::vector<std::uint8_t> noMask = v5;
    // Clears only the alpha mask. The colour masks stay, so the colours must still be read the
    // same.
    for (std::size_t i = 66; i < 70; ++i) noMask[i] = 0;
    test::BmpLayout plain;  // BI_RGB with an info header: the fourth byte is unused

    const std::vector<std::uint32_t> colours = {0x102030, 0x112131, 0x122232, 0x132333};
    // The fourth stored byte moves to the top of the word: 0x11, 0x21, 0x31, 0x40 becomes
    // 0x40112131.
    const std::vector<std::uint32_t> withAlpha = {0x00102030, 0x40112131, 0x80122232, 0xFF132333};
    const struct {
        const char* what;
        std::vector<std::uint8_t> file;
        bool hasAlpha;
    } cases[] = {
        {"info header, BI_ALPHABITFIELDS", AlphaBmp(alphaBitfields), true},
        {"V5 header with an alpha mask", v5, true},
        {"V5 header, alpha mask 0", noMask, false},
        {"info header, BI_RGB", AlphaBmp(plain), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::WriteFile(folder.path() / "frame.bmp", c.file);
        // With the default options even a file that has an alpha mask is read without alpha, with
        // the top byte 0.
        const DecodeResult asShown = LoadFrameFile(folder.path() / "frame.bmp");
        ASSERT_TRUE(asShown.ok()) << asShown.problem->reason;
        EXPECT_FALSE(asShown.image.hasAlpha);
        EXPECT_EQ(asShown.image.pixels, colours);
        const DecodeResult asked = LoadFrameFile(folder.path() / "frame.bmp", {.bmpAlpha = true});
        ASSERT_TRUE(asked.ok()) << asked.problem->reason;
        EXPECT_EQ(asked.image.hasAlpha, c.hasAlpha);
        // Asking for alpha where the header gives none is no error: the picture is read as before,
        // and the fourth byte is dropped.
        EXPECT_EQ(asked.image.pixels, c.hasAlpha ? withAlpha : colours);
    }
}

}  // namespace
}  // namespace quenfrel::picture
