#include "bmp/FrameFile.h"

#include <array>
#include <fstream>
#include <system_error>
#include <vector>

#include "bmp/PngDecoder.h"

namespace quenfrel::bmp {

namespace {

DecodeResult LoadPngFile(const std::filesystem::path& path) {
    DecodeResult result;
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    std::ifstream in(path, std::ios::binary);
    if (ec || !in) {
        result.error = "the file cannot be opened";
        return result;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in) {
        result.error = "the file cannot be read";
        return result;
    }
    return DecodePng(bytes);
}

}  // namespace

DecodeResult LoadFrameFile(const std::filesystem::path& path) {
    std::array<std::uint8_t, sizeof kPngSignature> start{};
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        DecodeResult result;
        result.error = "the file cannot be opened";
        return result;
    }
    in.read(reinterpret_cast<char*>(start.data()), static_cast<std::streamsize>(start.size()));
    const std::size_t got = static_cast<std::size_t>(in.gcount());
    in.close();
    const std::span<const std::uint8_t> head(start.data(), got);
    if (HasPngSignature(head)) return LoadPngFile(path);
    if (got >= 2 && head[0] == 'B' && head[1] == 'M') return LoadBmpFile(path);
    DecodeResult result;
    result.error = got == 0 ? "the file is empty"
                            : "the file is neither a BMP nor a PNG picture (it starts with neither "
                              "\"BM\" nor the PNG signature)";
    return result;
}

}  // namespace quenfrel::bmp
