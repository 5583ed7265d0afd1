#include "cli/patchfile/PngFile.h"

#include <cstdint>
#include <vector>

#include "cli/patchfile/StbImageWrite.h"
#include "cli/system/WholeFile.h"

namespace quenfrel::cli {

namespace {

void Append(void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* first = static_cast<const std::uint8_t*>(data);
    bytes->insert(bytes->end(), first, first + size);
}

}  // namespace

std::string WritePngFile(const std::string& path, const RgbaImage& image) {
    // The encoder works in memory, so that a failed write is told with its cause.
    std::vector<std::uint8_t> png;
    if (!stbi_write_png_to_func(&Append, &png, image.width(), image.height(), 4, image.bytes(),
                                4 * image.width())) {
        return "cannot encode the picture as PNG";
    }
    return WriteWholeFile(path, png);
}

}  // namespace quenfrel::cli
