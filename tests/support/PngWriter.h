// Writes PNG files of any colour type and bit depth, interlaced or not, from
// raw samples, so that tests can say exactly what a file holds. The image data
// goes into uncompressed deflate blocks: what is under test is the reading of
// the PNG layout, not of deflate (files from real encoders cover that). Large
// pictures are compressed (LargeSquarePng; link quenfrel_zlib).
#pragma once

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quenfrel::test {

struct PngLayout {
    int width = 0;
    int height = 0;
    std::uint8_t colourType =
        2;  // 0 grey, 2 truecolour, 3 palette, 4 grey+alpha, 6 truecolour+alpha
    std::uint8_t bitDepth = 8;
    bool interlaced = false;  // Adam7
    // Per pixel, rows from the top: the colour type's samples (1 to 4), or the
    // palette index for colour type 3.
    std::vector<std::uint16_t> samples;
    std::vector<std::array<std::uint8_t, 3>> palette;  // PLTE, colour type 3
    std::vector<std::uint8_t> trns;                    // tRNS chunk data, when not empty
    // Chunks placed after the palette and tRNS, before the image data: a type of
    // four bytes and the data.
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> chunksBeforeImage;
    bool emptyFirstIdat = false;  // an IDAT chunk of no bytes before the one that holds them
};

inline int SamplesPerPixel(std::uint8_t colourType) {
    switch (colourType) {
        case 0:
            return 1;
        case 2:
            return 3;
        case 3:
            return 1;
        case 4:
            return 2;
        default:
            return 4;
    }
}

namespace png_detail {

inline std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

inline void Chunk(std::vector<std::uint8_t>& out, const char* type,
                  const std::vector<std::uint8_t>& data) {
    Put32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    Put32(out, Crc32(out.data() + start, out.size() - start));
}

// The scanlines of the pixels (x0 + i*dx, y0 + j*dy), each with filter byte 0.
inline void AppendScanlines(const PngLayout& png, int x0, int y0, int dx, int dy,
                            std::vector<std::uint8_t>& raw) {
    const int samples = SamplesPerPixel(png.colourType);
    for (int y = y0; y < png.height; y += dy) {
        if (x0 >= png.width) break;
        raw.push_back(0);
        unsigned bits = 0, used = 0;
        for (int x = x0; x < png.width; x += dx) {
            for (int s = 0; s < samples; ++s) {
                const std::uint16_t v =
                    png.samples[(static_cast<std::size_t>(y) * png.width + x) * samples + s];
                if (png.bitDepth == 16) {
                    raw.push_back(static_cast<std::uint8_t>(v >> 8));
                    raw.push_back(static_cast<std::uint8_t>(v));
                } else if (png.bitDepth == 8) {
                    raw.push_back(static_cast<std::uint8_t>(v));
                } else {
                    bits = bits << png.bitDepth | v;
                    used += png.bitDepth;
                    if (used == 8) {
                        raw.push_back(static_cast<std::uint8_t>(bits));
                        bits = used = 0;
                    }
                }
            }
        }
        if (used > 0) raw.push_back(static_cast<std::uint8_t>(bits << (8 - used)));
    }
}

}  // namespace png_detail

inline std::vector<std::uint8_t> PngBytes(const PngLayout& png) {
    using namespace png_detail;
    std::vector<std::uint8_t> raw;
    if (png.interlaced) {
        constexpr int kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                       {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (const auto& pass : kPasses)
            AppendScanlines(png, pass[0], pass[1], pass[2], pass[3], raw);
    } else {
        AppendScanlines(png, 0, 0, 1, 1, raw);
    }
    // zlib: header, stored blocks of at most 65535 bytes, Adler-32.
    std::vector<std::uint8_t> zlib = {0x78, 0x01};
    std::size_t at = 0;
    do {
        const std::size_t length = std::min<std::size_t>(65535, raw.size() - at);
        const bool last = at + length == raw.size();
        zlib.push_back(last ? 1 : 0);
        zlib.push_back(static_cast<std::uint8_t>(length));
        zlib.push_back(static_cast<std::uint8_t>(length >> 8));
        zlib.push_back(static_cast<std::uint8_t>(~length));
        zlib.push_back(static_cast<std::uint8_t>(~length >> 8));
        zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                    raw.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    } while (at < raw.size());
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    Put32(zlib, b << 16 | a);

    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    Put32(header, static_cast<std::uint32_t>(png.width));
    Put32(header, static_cast<std::uint32_t>(png.height));
    header.insert(header.end(), {png.bitDepth, png.colourType, 0, 0,
                                 static_cast<std::uint8_t>(png.interlaced ? 1 : 0)});
    Chunk(out, "IHDR", header);
    if (!png.palette.empty()) {
        std::vector<std::uint8_t> plte;
        for (const auto& entry : png.palette) plte.insert(plte.end(), entry.begin(), entry.end());
        Chunk(out, "PLTE", plte);
    }
    if (!png.trns.empty()) Chunk(out, "tRNS", png.trns);
    for (const auto& [type, data] : png.chunksBeforeImage) Chunk(out, type.c_str(), data);
    if (png.emptyFirstIdat) Chunk(out, "IDAT", {});
    Chunk(out, "IDAT", zlib);
    Chunk(out, "IEND", {});
    return out;
}

// A large 1-bit palette picture, compressed as an encoder would: white, with a
// red square of `square` pixels in its middle. Its rows are made one at a time,
// so that the test holds only the compressed file.
inline std::vector<std::uint8_t> LargeSquarePng(std::uint32_t width, std::uint32_t height,
                                                std::uint32_t square) {
    using namespace png_detail;
    std::vector<std::uint8_t> zlib;
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    std::vector<std::uint8_t> row(1 + (width + 7) / 8);
    std::vector<std::uint8_t> out(1 << 16);
    const std::uint32_t left = (width - square) / 2, top = (height - square) / 2;
    for (std::uint32_t y = 0; y <= height; ++y) {
        const bool last = y == height;
        std::fill(row.begin(), row.end(), 0);
        if (!last && y >= top && y < top + square) {
            for (std::uint32_t x = left; x < left + square && x < width; ++x)
                row[1 + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        stream.next_in = row.data();
        stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            zlib.insert(zlib.end(), out.data(), out.data() + (out.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    std::vector<std::uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    Put32(header, width);
    Put32(header, height);
    header.insert(header.end(), {1, 3, 0, 0, 0});
    Chunk(file, "IHDR", header);
    Chunk(file, "PLTE", {255, 255, 255, 255, 0, 0});
    Chunk(file, "IDAT", zlib);
    Chunk(file, "IEND", {});
    return file;
}

// An 8-bit RGBA PNG of `rgba` (0xAABBGGRR), rows from the top, `width` wide.
inline std::vector<std::uint8_t> RgbaPngBytes(int width, const std::vector<std::uint32_t>& rgba) {
    PngLayout png;
    png.width = width;
    png.height = static_cast<int>(rgba.size()) / width;
    png.colourType = 6;
    for (std::uint32_t c : rgba)
        for (int shift : {0, 8, 16, 24}) png.samples.push_back(c >> shift & 0xFF);
    return PngBytes(png);
}

}  // namespace quenfrel::test
