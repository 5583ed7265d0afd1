#include "picture/PngWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quenfrel::picture {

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

// Without branches, so that the compiler can filter many bytes at once.
inline std::uint8_t Paeth(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    const int pa = std::abs(int{b} - int{c});
    const int pb = std::abs(int{a} - int{c});
    const int pc = std::abs(int{a} + int{b} - 2 * int{c});
    const std::uint8_t bc = pb <= pc ? b : c;
    return pa <= pb && pa <= pc ? a : bc;
}

#if defined(__SSE2__)
// The Paeth predictions of 16 bytes, in 16-bit lanes: the same choice as
// Paeth() byte by byte.
__m128i PaethOf16(__m128i a, __m128i b, __m128i c) {
    const __m128i zero = _mm_setzero_si128();
    const auto half = [&](__m128i a16, __m128i b16, __m128i c16) {
        const auto abs = [&](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
        const __m128i bMinusC = _mm_sub_epi16(b16, c16), aMinusC = _mm_sub_epi16(a16, c16);
        const __m128i pa = abs(bMinusC), pb = abs(aMinusC),
                      pc = abs(_mm_add_epi16(bMinusC, aMinusC));
        const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
        const __m128i takeC = _mm_cmpgt_epi16(pb, pc);
        const __m128i bc = _mm_or_si128(_mm_andnot_si128(takeC, b16), _mm_and_si128(takeC, c16));
        return _mm_or_si128(_mm_andnot_si128(notA, a16), _mm_and_si128(notA, bc));
    };
    const __m128i low =
        half(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero));
    const __m128i high =
        half(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero));
    return _mm_packus_epi16(low, high);
}
#endif

// Filters 1 to 4 of a row of RGBA bytes, each in a loop of its own over
// buffers that don't overlap, so that the compiler filters many bytes at once.
void FilterRow(const std::uint8_t* __restrict row, const std::uint8_t* __restrict up, std::size_t n,
               std::uint8_t* __restrict sub, std::uint8_t* __restrict upward,
               std::uint8_t* __restrict average, std::uint8_t* __restrict paeth) {
    const std::size_t head = std::min<std::size_t>(4, n);
    for (std::size_t i = 0; i < head; ++i) {
        sub[i] = row[i];
        upward[i] = static_cast<std::uint8_t>(row[i] - up[i]);
        average[i] = static_cast<std::uint8_t>(row[i] - up[i] / 2);
        paeth[i] = static_cast<std::uint8_t>(row[i] - up[i]);
    }
    for (std::size_t i = 4; i < n; ++i) sub[i] = static_cast<std::uint8_t>(row[i] - row[i - 4]);
    for (std::size_t i = 4; i < n; ++i) upward[i] = static_cast<std::uint8_t>(row[i] - up[i]);
    for (std::size_t i = 4; i < n; ++i)
        average[i] = static_cast<std::uint8_t>(row[i] - ((row[i - 4] + up[i]) >> 1));
    std::size_t i = 4;
#if defined(__SSE2__)
    // The compiler's own loop works in 32-bit lanes: 16 bits hold every sum.
    const auto load = [](const std::uint8_t* at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    };
    for (; i + 16 <= n; i += 16) {
        const __m128i predicted = PaethOf16(load(row + i - 4), load(up + i), load(up + i - 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(paeth + i),
                         _mm_sub_epi8(load(row + i), predicted));
    }
#endif
    for (; i < n; ++i)
        paeth[i] = static_cast<std::uint8_t>(row[i] - Paeth(row[i - 4], up[i], up[i - 4]));
}

// A filtered row's bytes, read as signed, summed in magnitude.
std::uint64_t FilteredCost(const std::uint8_t* out, std::size_t n) {
    std::uint64_t sum = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    // |v| of a signed byte is the smaller of v and -v read unsigned.
    const __m128i zero = _mm_setzero_si128();
    __m128i sums = zero;
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
        sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_min_epu8(v, _mm_sub_epi8(zero, v)), zero));
    }
    sum = static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
          static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
#endif
    for (; i < n; ++i) {
        const auto value = static_cast<std::int8_t>(out[i]);
        sum += static_cast<std::uint64_t>(value < 0 ? -value : value);
    }
    return sum;
}

}  // namespace

struct PngWriter::Stream {
    z_stream z{};
};

PngWriter::PngWriter(base::ByteSink& sink, int width, int height)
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
    std::memcpy(current_.data(), pixels.data(), rowBytes_);
    const std::uint8_t* row = current_.data();
    const std::uint8_t* up = previous_.data();
    const std::size_t n = rowBytes_;
    // The filter whose bytes sum least in magnitude is kept. A row of nothing
    // but zeros (transparent) is kept unfiltered.
    const auto cost = [n](const std::uint8_t* out) { return FilteredCost(out, n); };
    std::uint8_t* filtered[5];
    for (std::size_t type = 0; type < 5; ++type) {
        filtered[type] = filtered_.data() + type * (n + 1);
        filtered[type][0] = static_cast<std::uint8_t>(type);
    }
    std::memcpy(filtered[0] + 1, row, n);
    std::size_t best = 0;
    std::uint64_t bestCost = cost(row);
    if (bestCost != 0) {
        FilterRow(row, up, n, filtered[1] + 1, filtered[2] + 1, filtered[3] + 1, filtered[4] + 1);
        for (std::size_t type = 1; type < 5; ++type) {
            const std::uint64_t sum = cost(filtered[type] + 1);
            if (sum < bestCost) {
                bestCost = sum;
                best = type;
            }
        }
    }
    Deflate(filtered[best], n + 1, false);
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
    if (count > 0) crc = crc32(crc, data, static_cast<uInt>(count));
    std::uint8_t tail[4];
    PutU32(tail, static_cast<std::uint32_t>(crc));
    sink_.Write(head, sizeof head);
    if (count > 0) sink_.Write(data, count);
    sink_.Write(tail, sizeof tail);
}

namespace {

// Gathers the small writes of the encoder into large ones.
class BufferedSink : public base::ByteSink {
public:
    explicit BufferedSink(base::ByteSink& file) : file_(file) { buffer_.reserve(kSize); }
    void Write(const void* buffer, std::size_t count) override {
        if (buffer_.size() + count > kSize) Flush();
        if (count >= kSize) {
            file_.Write(buffer, count);
            return;
        }
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        buffer_.insert(buffer_.end(), bytes, bytes + count);
    }
    void Flush() {
        if (!buffer_.empty()) file_.Write(buffer_.data(), buffer_.size());
        buffer_.clear();
    }

private:
    static constexpr std::size_t kSize = std::size_t{1} << 17;
    base::ByteSink& file_;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace

void WritePng(base::ByteSink& out, const RowPicture& picture) {
    BufferedSink sink(out);
    PngWriter png(sink, picture.Width(), picture.Height());
    std::vector<Rgba> row(static_cast<std::size_t>(picture.Width()));
    for (int y = 0; y < picture.Height(); ++y) {
        std::fill(row.begin(), row.end(), Rgba{});
        picture.DrawRow(y, row);
        png.Row(row);
    }
    png.Finish();
    sink.Flush();
}

}  // namespace quenfrel::picture
