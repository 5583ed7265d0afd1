/*
 * Decodes a PNG held in memory to the colour layout that BMP pictures use, leaving the
 * decompression to stb_image. The signature, dimensions and file size are checked first, so that
 * an oversized picture is refused before stb_image allocates for it. A separate walk over the
 * chunks finds out whether the file has transparency, and that answer decides whether the alpha
 * bytes are kept or cleared at the end.
 */
#include "bmp/PngDecoder.h"

#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "bmp/BmpHeader.h"

#include <stb/stb_image.h>

namespace quenfrel::bmp {

namespace {

// The chunks that tell before the pixels whether the file holds transparency:
// IHDR's colour type (4, grey with alpha; 6, truecolour with alpha) and a tRNS
// chunk, which comes before the first IDAT.
struct PngLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool hasAlpha = false;
};

std::uint32_t BigEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// False when the file ends before its header chunk is whole.
bool ReadLayout(std::span<const std::uint8_t> file, PngLayout& layout) {
    // Eight bytes of signature, eight of chunk length and type, and thirteen of IHDR data, which
    // puts the type at byte 12, the width at 16, the height at 20 and the colour type at 25.
    constexpr std::size_t kIhdrEnd = 8 + 8 + 13;
    if (file.size() < kIhdrEnd || std::memcmp(file.data() + 12, "IHDR", 4) != 0) return false;
    layout.width = BigEndian32(file.data() + 16);
    layout.height = BigEndian32(file.data() + 20);
    const std::uint8_t colourType = file[25];
    layout.hasAlpha = colourType == 4 || colourType == 6;
    std::size_t at = 8;
    // Starts at IHDR, just after the signature, and needs 8 bytes for a length and a type. A file
    // cut off in the middle of its chunks simply ends the walk; the decoder then judges whether it
    // is valid.
    while (!layout.hasAlpha && file.size() - at >= 8) {
        const std::uint32_t length = BigEndian32(file.data() + at);
        const std::uint8_t* type = file.data() + at + 4;
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) break;
        layout.hasAlpha = std::memcmp(type, "tRNS", 4) == 0;
        // Without this, a false length could carry `at` past the end, and the unsigned subtraction
        // in the loop's condition would wrap to a huge number.
        if (file.size() - at - 8 < std::size_t{length} + 4) break;  // data and CRC
        // The length counts the data alone. For IHDR it is 13, so the next chunk starts at 8 + 8 +
        // 13 + 4 = 33.
        at += 8 + std::size_t{length} + 4;
    }
    return true;
}

// stb_image's short reasons, as sentences that follow the file's name.
std::string Explain(const char* reason) {
    // A null reason becomes an empty string here and is reported as "unreadable".
    const std::string why = reason ? reason : "";
    if (why == "outofmem") return "the picture is too large to hold in memory";
    if (why == "bad png sig" || why == "unknown image type")
        return "the file is not a PNG file (it does not start with the PNG signature)";
    return "the file is not a valid PNG picture (" + (why.empty() ? "unreadable" : why) + ")";
}

}  // namespace

bool HasPngSignature(std::span<const std::uint8_t> file) {
    return file.size() >= sizeof kPngSignature &&
           std::memcmp(file.data(), kPngSignature, sizeof kPngSignature) == 0;
}

DecodeResult DecodePng(std::span<const std::uint8_t> file) {
    DecodeResult result;
    PngLayout layout;
    if (!HasPngSignature(file)) {
        result.error = Explain("bad png sig");
        return result;
    }
    if (!ReadLayout(file, layout)) {
        result.error = "the file ends inside its PNG header";
        return result;
    }
    if (layout.width == 0 || layout.height == 0) {
        result.error = "the PNG picture has no pixels (" + std::to_string(layout.width) + " x " +
                       std::to_string(layout.height) + ")";
        return result;
    }
    if (layout.width > std::uint32_t{kMaxDimension} ||
        layout.height > std::uint32_t{kMaxDimension}) {
        result.error = "the picture is " + std::to_string(layout.width) + " x " +
                       std::to_string(layout.height) + " pixels; a frame can be at most " +
                       std::to_string(kMaxDimension) + " pixels wide and high";
        return result;
    }
    // stb_image takes the length as an int, so a larger size would not survive the cast below.
    if (file.size() > static_cast<std::size_t>(INT_MAX)) {
        result.error = "the PNG file is larger than 2 GB";
        return result;
    }

    int width = 0, height = 0, channels = 0;
    // The last argument asks for four bytes per pixel whatever the file holds, and `channels`
    // receives the file's own count. The pointer's deleter frees the buffer on every return below.
    const std::unique_ptr<stbi_uc, void (*)(void*)> rgba(
        stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width, &height,
                              &channels, 4),
        &stbi_image_free);
    if (!rgba) {
        result.error = Explain(stbi_failure_reason());
        return result;
    }
    Image& image = result.image;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    try {
        image.pixels.resize(count);
    } catch (const std::bad_alloc&) {
        result.error = Explain("outofmem");
        return result;
    }
    image.width = width;
    image.height = height;
    image.hasAlpha = layout.hasAlpha;
    const stbi_uc* p = rgba.get();
    // The bytes come as red, green, blue, alpha. For 0x12, 0x34, 0x56, 0xFF the pixel is
    // 0xFF563412, with red lowest as in a BMP colour.
    for (std::uint32_t& pixel : image.pixels) {
        pixel = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                std::uint32_t{p[3]} << 24;
        p += 4;
    }
    // stb_image fills in 255 as alpha for an opaque file, but Image wants a zero top byte when
    // hasAlpha is false, so 0xFF563412 becomes 0x00563412.
    if (!image.hasAlpha) {
        for (std::uint32_t& pixel : image.pixels) pixel &= 0x00FFFFFFu;
    }
    return result;
}

}  // namespace quenfrel::bmp
