#include "picture/PngWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace quenfrel::picture {

namespace {

constexpr std::size_t kChunkData = std::size_t{1} << 16;  // deflated bytes per IDAT chunk
// The pictures hold at most a palette's colours over transparency. Unfiltered,
// deflate finds their repeated pixels four bytes back or a row up; the
// predicting filters turn the same pixels into many different bytes. Level 2
// takes no longer than level 1 on such rows and leaves them a tenth smaller.
constexpr int kLevel = 2;
// deflate() runs without zlib's wrapping, whose checksum takes a byte a step:
// the stream's head and Adler-32 are put around its bytes here, the same as
// zlib's own. The head tells a 32 kB window and a level from 2 to 5.
constexpr int kRawWindowBits = -15;
constexpr std::uint8_t kZlibHead[2] = {0x78, 0x5E};
static_assert(kLevel >= 2 && kLevel <= 5);

void PutU32(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 24);
    at[1] = static_cast<std::uint8_t>(value >> 16);
    at[2] = static_cast<std::uint8_t>(value >> 8);
    at[3] = static_cast<std::uint8_t>(value);
}

}  // namespace

struct PngWriter::Stream {
    z_stream z{};
};

PngWriter::PngWriter(base::ByteSink& sink, int width, int height)
    : sink_(sink),
      stream_(std::make_unique<Stream>()),
      rowBytes_(4 * static_cast<std::size_t>(width)),
      row_(rowBytes_ + 1),
      out_(kChunkData) {
    if (deflateInit2(&stream_->z, kLevel, Z_DEFLATED, kRawWindowBits, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        throw std::bad_alloc();
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    sink_.Write(kSignature, sizeof kSignature);
    std::uint8_t header[13] = {};
    PutU32(header, static_cast<std::uint32_t>(width));
    PutU32(header + 4, static_cast<std::uint32_t>(height));
    header[8] = 8;  // bits per component
    header[9] = 6;  // red, green, blue and alpha
    Chunk("IHDR", header, sizeof header);
    Append(kZlibHead, sizeof kZlibHead);
}

PngWriter::~PngWriter() {
    deflateEnd(&stream_->z);
}

void PngWriter::Row(std::span<const Rgba> pixels) {
    row_[0] = 0;  // filter type: none
    std::memcpy(row_.data() + 1, pixels.data(), rowBytes_);
    adler_ = Adler32(adler_, row_.data(), row_.size());
    Deflate(row_.data(), row_.size(), false);
}

void PngWriter::Finish() {
    Deflate(nullptr, 0, true);
    std::uint8_t checksum[4];
    PutU32(checksum, adler_);
    Append(checksum, sizeof checksum);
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

void PngWriter::Append(const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        const std::size_t taken = std::min(count, out_.size() - used_);
        std::memcpy(out_.data() + used_, bytes, taken);
        used_ += taken;
        bytes += taken;
        count -= taken;
        if (used_ == out_.size()) {
            Chunk("IDAT", out_.data(), used_);
            used_ = 0;
        }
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
