// Until the full reader in bmp/ is part of the build: uncompressed 24- and 32-bit
// BITMAPINFOHEADER files only, everything else refused.
#include <cstring>
#include <fstream>
#include <iterator>

#include "bmp/BmpDecoder.h"

namespace quenfrel::bmp {

namespace {

// Little-endian. The top byte is made unsigned before its shift, since 128 or more shifted by 24
// does not fit an int. The caller makes sure that at + 3 is inside the span.
std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t U16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
DecodeResult Refuse(std::string reason) {
    return DecodeResult{{}, std::move(reason)};
}

}  // namespace

DecodeResult DecodeBmp(std::span<const std::uint8_t> file) {
    // 54 bytes are the 14-byte file header and the 40-byte info header, so every fixed offset read
    // below is inside the file.
    if (file.size() < 54 || file[0] != 'B' || file[1] != 'M') return Refuse("not a BMP file.");
    if (U32(file, 14) < 40) return Refuse("unsupported BMP header.");
    const auto width = static_cast<std::int32_t>(U32(file, 18));
    const auto rawHeight = static_cast<std::int32_t>(U32(file, 22));
    const int bits = U16(file, 28);
    if (U32(file, 30) != 0 || (bits != 24 && bits != 32))
        return Refuse("only uncompressed 24- and 32-bit BMP files are read.");
    // Both limits keep the later size arithmetic small and let the height be negated.
    if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN || width > 32767 ||
        rawHeight > 32767 || rawHeight < -32767)
        return Refuse("unsupported picture size.");
    const bool topDown = rawHeight < 0;
    const std::int32_t height = topDown ? -rawHeight : rawHeight;
    // Rows are padded to 4 bytes: width 5 at 24 bits is 15 bytes, stored as 16.
    const std::size_t stride = (static_cast<std::size_t>(width) * bits / 8 + 3) / 4 * 4;
    const std::size_t offset = U32(file, 10);
    // The offset is tested first so the subtraction can't wrap; dividing by the stride, which is
    // at least 4 here, avoids a product that could overflow.
    if (offset > file.size() || (file.size() - offset) / stride < static_cast<std::size_t>(height))
        return Refuse("the pixel data does not fit in the file.");
    DecodeResult result;
    result.image.width = width;
    result.image.height = height;
    result.image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::int32_t y = 0; y < height; ++y) {
        // The result's rows run from the top. In a bottom-up file of height 3, y = 0 reads stored
        // row 2.
        const std::size_t row =
            offset + stride * static_cast<std::size_t>(topDown ? y : height - 1 - y);
        for (std::int32_t x = 0; x < width; ++x) {
            const std::size_t at =
                row + static_cast<std::size_t>(x) * static_cast<std::size_t>(bits / 8);
            // Stored as blue, green, red; red goes to the low byte. A fourth byte is passed over.
            result.image.pixels[static_cast<std::size_t>(y) * width + x] =
                file[at + 2] | file[at + 1] << 8 | static_cast<std::uint32_t>(file[at]) << 16;
        }
    }
    return result;
}

DecodeResult LoadBmpFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Refuse("cannot open the file.");
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    // The result owns its pixels, so the file's bytes can go when this returns.
    return DecodeBmp(bytes);
}

}  // namespace quenfrel::bmp
