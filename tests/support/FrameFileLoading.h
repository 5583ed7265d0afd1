// A frame's picture read whole from a file by its path, for tests and
// benchmarks: the build reads frames through a source, windowed (see
// picture/FrameFile.h), and never needs these.
#pragma once

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "picture/BmpAlpha.h"
#include "picture/BmpDecoder.h"
#include "picture/FrameFile.h"
#include "picture/PngDecoder.h"

namespace quenfrel::picture {

namespace loading {

// The whole file, or why not in `error`.
inline std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path,
                                               std::string& error) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    std::ifstream in(path, std::ios::binary);
    if (ec || !in) {
        error = "the file cannot be opened";
        return {};
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in) {
        error = "the file cannot be read";
        return {};
    }
    return bytes;
}

}  // namespace loading

inline DecodeResult LoadBmpFile(const std::filesystem::path& path) {
    DecodeResult result;
    const std::vector<std::uint8_t> bytes = loading::ReadWholeFile(path, result.error);
    return result.ok() ? DecodeBmp(bytes) : result;
}

// A PNG with transparency (an alpha channel or a tRNS chunk) always comes with
// its alpha; `hasAlpha` tells. A BMP comes with its alpha mask when
// `options.bmpAlpha` asks for it.
inline DecodeResult LoadFrameFile(const std::filesystem::path& path,
                                  const FrameFileOptions& options = {}) {
    DecodeResult result;
    const std::vector<std::uint8_t> bytes = loading::ReadWholeFile(path, result.error);
    if (!result.ok()) return result;
    if (HasPngSignature(bytes)) return DecodePng(bytes);
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
        result = DecodeBmp(bytes);
        if (result.ok() && options.bmpAlpha) ReadBmpAlpha(bytes, result.image);
        return result;
    }
    result.error = bytes.empty() ? "the file is empty"
                                 : "the file is neither a BMP nor a PNG picture (it starts with "
                                   "neither \"BM\" nor the PNG signature)";
    return result;
}

}  // namespace quenfrel::picture
