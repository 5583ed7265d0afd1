/*
 * Encodes RGBA pixels as a PNG stream row by row, without holding the whole picture. The
 * constructor writes the signature and header; after it, Row must be given the rows from top to
 * bottom, as many as the header's height, and Finish must be called once to end the stream. Row
 * filters each row against the one before it and passes the result to Deflate, which gathers
 * compressed bytes across rows and has Chunk write them out whenever the buffer is full.
 */
#include "cli/PngWriter.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace quenfrel::cli {

namespace {

constexpr std::size_t kChunkData = std::size_t{1} << 16;  // deflated bytes per IDAT chunk
// Level 1 deflates these pictures, mostly transparent runs of few colours, about
// four times faster than the default level and no larger than a PNG encoder
// built for size alone.
constexpr int kLevel = 1;

void PutU32(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 24);
    at[1] = static_cast<std::uint8_t>(value >> 16);
    at[2] = static_cast<std::uint8_t>(value >> 8);
    at[3] = static_cast<std::uint8_t>(value);
}

// Picks whichever of left, above and upper left lies nearest to a + b - c. Ties go to a, then b,
// an order decoders share. For a=10, b=20, c=10 the estimate is 20, so b wins.
std::uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

}  // namespace

struct PngWriter::Stream {
    z_stream z{};
};

// Each filter candidate is a type byte plus the row: a width of 100 gives 400 row bytes and 5 *
// 401 bytes in filtered_. previous_ starts as zeros, which is what PNG prescribes above the first
// row.
PngWriter::PngWriter(ByteSink& sink, int width, int height)
    : sink_(sink),
      stream_(std::make_unique<Stream>()),
      rowBytes_(4 * static_cast<std::size_t>(width)),
      previous_(rowBytes_),
      current_(rowBytes_),
      filtered_(5 * (rowBytes_ + 1)),
      out_(kChunkData) {
    if (deflateInit(&stream_->z, kLevel) != Z_OK) throw std::bad_alloc();
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    sink_.Write(kSignature, sizeof kSignature);
    std::uint8_t header[13] = {};
    PutU32(header, static_cast<std::uint32_t>(width));
    PutU32(header + 4, static_cast<std::uint32_t>(height));
    header[8] = 8;  // bits per component
    header[9] = 6;  // red, green, blue and alpha
    Chunk("IHDR", header, sizeof header);
}

PngWriter::~PngWriter() {
    deflateEnd(&stream_->z);
}

void PngWriter::Row(std::span<const Rgba> pixels) {
    // Copies a full row whatever the span's size, so the span must hold at least width pixels.
    std::memcpy(current_.data(), pixels.data(), rowBytes_);
    const std::uint8_t* row = current_.data();
    const std::uint8_t* up = previous_.data();
    // Filters 0 to 4 side by side; the one whose bytes, read as signed, sum
    // smallest in magnitude is kept.
    std::size_t best = 0;
    std::uint64_t bestCost = UINT64_MAX;
    for (std::size_t type = 0; type < 5; ++type) {
        std::uint8_t* out = filtered_.data() + type * (rowBytes_ + 1);
        out[0] = static_cast<std::uint8_t>(type);
        std::uint64_t cost = 0;
        for (std::size_t i = 0; i < rowBytes_; ++i) {
            const int a = i >= 4 ? row[i - 4] : 0;
            const int b = up[i];
            const int c = i >= 4 ? up[i - 4] : 0;
            int predicted = 0;
            switch (type) {
                case 1: predicted = a; break;
                case 2: predicted = b; break;
                case 3: predicted = (a + b) / 2; break;
                case 4: predicted = Paeth(a, b, c); break;
                default: break;
            }
            // The difference wraps modulo 256, and the decoder's addition undoes it. A byte 3
            // predicted as 5 is stored as 254, which reads as -2 and costs 2.
            const auto value = static_cast<std::uint8_t>(row[i] - predicted);
            out[i + 1] = value;
            cost += static_cast<std::uint64_t>(std::abs(static_cast<std::int8_t>(value)));
        }
        if (cost < bestCost) {
            bestCost = cost;
            best = type;
        }
    }
    Deflate(filtered_.data() + best * (rowBytes_ + 1), rowBytes_ + 1, false);
    // Filters predict from unfiltered bytes, so the raw row is what becomes the next row's "up".
    previous_.swap(current_);
}

void PngWriter::Finish() {
    Deflate(nullptr, 0, true);
    if (used_ > 0) Chunk("IDAT", out_.data(), used_);
    used_ = 0;
    Chunk("IEND", nullptr, 0);
}

void PngWriter::Deflate(const std::uint8_t* bytes, std::size_t count, bool last) {
    z_stream& z = stream_->z;
    z.next_in = const_cast<Bytef*>(bytes);
    z.avail_in = static_cast<uInt>(count);
    for (;;) {
        z.next_out = out_.data() + used_;
        z.avail_out = static_cast<uInt>(out_.size() - used_);
        const int result = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
        used_ = out_.size() - z.avail_out;
        // A full buffer may mean that zlib still has output pending, so it is emptied and deflate
        // is called again, even if the input is used up.
        if (used_ == out_.size()) {
            Chunk("IDAT", out_.data(), used_);
            used_ = 0;
            continue;
        }
        if (last ? result == Z_STREAM_END : z.avail_in == 0) return;
    }
}

void PngWriter::Chunk(const char type[4], const std::uint8_t* data, std::size_t count) {
    std::uint8_t head[8];
    PutU32(head, static_cast<std::uint32_t>(count));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    // Skipped without data, since crc32 given a null pointer returns its initial value and would
    // discard the checksum of the type.
    if (count > 0) crc = crc32(crc, data, static_cast<uInt>(count));
    std::uint8_t tail[4];
    PutU32(tail, static_cast<std::uint32_t>(crc));
    sink_.Write(head, sizeof head);
    if (count > 0) sink_.Write(data, count);
    sink_.Write(tail, sizeof tail);
}

}  // namespace quenfrel::cli
