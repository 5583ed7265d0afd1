#include "picture/PngWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace quenfrel::picture {

namespace {

constexpr std::size_t kChunkData = std::size_t{1} << 16;  // deflated bytes per IDAT chunk
// Rows are handed to deflate this many bytes at once (or one row, when
// longer): a call for each short row cost more than its bytes.
constexpr std::size_t kRowsAtOnce = std::size_t{1} << 15;
// The pictures hold at most a palette's colours over transparency. Unfiltered,
// deflate finds their repeated pixels four bytes back or a row up; the
// predicting filters turn the same pixels into many different bytes. Level 2
// takes no longer than level 1 on such rows and leaves them a tenth smaller.
constexpr int kLevel = 2;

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
      rows_(std::max(kRowsAtOnce, rowBytes_ + 1)),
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
    if (held_ + rowBytes_ + 1 > rows_.size()) DeflateRows();
    rows_[held_] = 0;  // filter type: none
    std::memcpy(rows_.data() + held_ + 1, pixels.data(), rowBytes_);
    held_ += rowBytes_ + 1;
}

void PngWriter::DeflateRows() {
    Deflate(rows_.data(), held_, false);
    held_ = 0;
}

void PngWriter::Finish() {
    DeflateRows();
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

// Gathers the small writes of the encoder into large ones. The buffer grows with
// the file: most pictures take a few kB, and a large block for each made
// malloc hand its memory back to the system and fault it in again every time.
class BufferedSink : public base::ByteSink {
public:
    explicit BufferedSink(base::ByteSink& file) : file_(file) {}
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
