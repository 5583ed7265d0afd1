#include "bmp/RleDecoder.h"

#include "bmp/ByteReader.h"

namespace quenfrel::bmp {
namespace {

// The painter keeps the position; rows are counted from the bottom as stored.
class RlePainter {
public:
    RlePainter(const BmpHeader& header, const ColorTable& palette, std::span<std::uint32_t> pixels)
        : width_(header.width), height_(header.height), palette_(palette), pixels_(pixels) {}

    bool Finished() const { return line_ >= height_; }
    void Put(unsigned index) {
        if (x_ < width_ && line_ < height_)
            pixels_[std::size_t(height_ - 1 - line_) * width_ + x_] = palette_[index & 0xFF];
        ++x_;
    }
    void EndLine() {
        x_ = 0;
        ++line_;
    }
    void Move(unsigned dx, unsigned dy) {
        x_ += dx;
        line_ += dy;
    }

private:
    std::int64_t width_;
    std::int64_t height_;
    const ColorTable& palette_;
    std::span<std::uint32_t> pixels_;
    std::int64_t x_ = 0;
    std::int64_t line_ = 0;
};

}  // namespace

void DecodeRle(std::span<const std::uint8_t> file, const BmpHeader& header,
               const ColorTable& palette, std::span<std::uint32_t> pixels) {
    const bool four = header.compression == Compression::kRle4;
    RlePainter painter(header, palette, pixels);
    ByteReader reader(file, header.pixelOffset);
    // Every step consumes at least two bytes, so the loop ends with the file.
    while (!painter.Finished() && reader.Has(2)) {
        unsigned count = reader.U8();
        unsigned value = reader.U8();
        if (count > 0) {  // a run of one index (RLE4: two alternating indexes)
            for (unsigned i = 0; i < count; ++i)
                painter.Put(four ? (i % 2 == 0 ? value >> 4 : value & 0xF) : value);
            continue;
        }
        switch (value) {
            case 0:
                painter.EndLine();
                break;
            case 1:
                return;  // end of bitmap
            case 2: {
                unsigned dx = reader.U8();
                unsigned dy = reader.U8();
                if (reader.Failed()) return;
                painter.Move(dx, dy);
                break;
            }
            default: {  // `value` indexes stored literally, padded to a 16-bit boundary
                std::size_t bytes = four ? (value + 1) / 2 : value;
                auto literal = reader.Take(bytes);
                if (reader.Failed()) return;
                for (unsigned i = 0; i < value; ++i)
                    painter.Put(four ? (i % 2 == 0 ? literal[i / 2] >> 4 : literal[i / 2] & 0xF)
                                     : literal[i]);
                if (bytes % 2 == 1) reader.Skip(1);
                break;
            }
        }
    }
}

}  // namespace quenfrel::bmp
