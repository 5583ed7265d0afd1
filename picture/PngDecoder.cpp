#include "picture/PngDecoder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "picture/BmpHeader.h"

#include <stb/stb_image.h>

namespace quenfrel::picture {

namespace {

// The chunks that tell before the pixels whether the file holds transparency:
// IHDR's colour type (4, grey with alpha; 6, truecolour with alpha) and a tRNS
// chunk, which comes before the first IDAT.
struct PngLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bitsPerPixel = 0;
    bool hasAlpha = false;
};

// Deflate packs at most about 1032 bytes into one: a file smaller than its
// pixel data over that can't hold the picture it claims.
constexpr std::uint64_t kDeflateMostRatio = 1032;
// PNG pictures are decoded whole; beyond this they are refused.
constexpr std::uint64_t kMostDecodedBytes = std::uint64_t{1} << 30;

std::uint32_t BigEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// False when the file ends before its header chunk is whole.
bool ReadLayout(std::span<const std::uint8_t> file, PngLayout& layout) {
    constexpr std::size_t kIhdrEnd = 8 + 8 + 13;
    if (file.size() < kIhdrEnd || std::memcmp(file.data() + 12, "IHDR", 4) != 0) return false;
    layout.width = BigEndian32(file.data() + 16);
    layout.height = BigEndian32(file.data() + 20);
    const std::uint8_t bitDepth = file[24];
    const std::uint8_t colourType = file[25];
    const std::uint32_t channels = colourType == 2   ? 3
                                   : colourType == 4 ? 2
                                   : colourType == 6 ? 4
                                                     : 1;
    layout.bitsPerPixel = channels * bitDepth;
    layout.hasAlpha = colourType == 4 || colourType == 6;
    std::size_t at = 8;
    while (!layout.hasAlpha && file.size() - at >= 8) {
        const std::uint32_t length = BigEndian32(file.data() + at);
        const std::uint8_t* type = file.data() + at + 4;
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) break;
        layout.hasAlpha = std::memcmp(type, "tRNS", 4) == 0;
        if (file.size() - at - 8 < std::size_t{length} + 4) break;  // data and CRC
        at += 8 + std::size_t{length} + 4;
    }
    return true;
}

// stb_image's short reasons, as sentences that follow the file's name.
std::string Explain(const char* reason) {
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
    // Each row is a filter byte and its pixels' bits.
    const std::uint64_t pixelData =
        std::uint64_t{layout.height} *
        (1 +
         (std::uint64_t{layout.width} * std::max<std::uint32_t>(layout.bitsPerPixel, 1) + 7) / 8);
    if (pixelData > kDeflateMostRatio * file.size()) {
        result.error = "the file (" + std::to_string(file.size()) +
                       " bytes) is too small to hold a PNG picture of " +
                       std::to_string(layout.width) + " x " + std::to_string(layout.height) +
                       " pixels";
        return result;
    }
    if (4 * std::uint64_t{layout.width} * layout.height > kMostDecodedBytes) {
        result.error = PictureMemory(layout.width, layout.height) +
                       "; a PNG frame is read whole, and one of more than 1 GB is refused";
        return result;
    }
    if (file.size() > static_cast<std::size_t>(INT_MAX)) {
        result.error = "the PNG file is larger than 2 GB";
        return result;
    }

    int width = 0, height = 0, channels = 0;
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
    for (std::uint32_t& pixel : image.pixels) {
        pixel = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                std::uint32_t{p[3]} << 24;
        p += 4;
    }
    if (!image.hasAlpha) {
        for (std::uint32_t& pixel : image.pixels) pixel &= 0x00FFFFFFu;
    }
    return result;
}

}  // namespace quenfrel::picture
