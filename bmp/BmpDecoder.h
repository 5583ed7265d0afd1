// Reads the pixels of a ".bmp" file as the platform's own bitmap loader does, as
// 0x00BBGGRR colours, top row first. One call decodes; a refused file comes back
// with one sentence that says why.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace quenfrel::bmp {

struct Image {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;  // width * height colours, rows from the top
};

struct DecodeResult {
    Image image;
    std::string error;  // empty when the file was read
    bool ok() const { return error.empty(); }
};

DecodeResult DecodeBmp(std::span<const std::uint8_t> file);
DecodeResult LoadBmpFile(const std::filesystem::path& path);

}  // namespace quenfrel::bmp
