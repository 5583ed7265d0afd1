// A frame's picture read whole from a file by its path, for tests and
// benchmarks: the build reads frames through a source, windowed (see
// picture/FrameFile.h), and never needs these.
#pragma once

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "picture/BmpAlpha.h"
#include "picture/BmpDecoder.h"
#include "picture/FrameFile.h"
#include "picture/PngDecoder.h"

namespace quenfrel::picture {

namespace loading {

// The whole file, or why not in `problem`.
inline std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path,
                                               std::optional<base::Problem>& problem) {
    using Step = base::Problem::Step;
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    std::ifstream in(path, std::ios::binary);
    if (ec || !in) {
        problem = base::Problem(Step::kOpen, path.string(), "the file cannot be opened");
        return {};
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in) {
        problem = base::Problem(Step::kRead, path.string(), "the file cannot be read");
        return {};
    }
    return bytes;
}

}  // namespace loading

// Why a picture was refused; empty when it was read.
template <class Result>
std::string ReasonOf(const Result& result) {
    return result.problem ? result.problem->reason : std::string();
}

inline DecodeResult LoadBmpFile(const std::filesystem::path& path) {
    DecodeResult result;
    const std::vector<std::uint8_t> bytes = loading::ReadWholeFile(path, result.problem);
    return result.ok() ? DecodeBmp(bytes) : result;
}

// A PNG with transparency (an alpha channel or a tRNS chunk) always comes with
// its alpha; `hasAlpha` tells. A BMP comes with its alpha mask when
// `options.bmpAlpha` asks for it.
inline DecodeResult LoadFrameFile(const std::filesystem::path& path,
                                  const FrameFileOptions& options = {}) {
    DecodeResult result;
    const std::vector<std::uint8_t> bytes = loading::ReadWholeFile(path, result.problem);
    if (!result.ok()) return result;
    if (HasPngSignature(bytes)) return DecodePng(bytes);
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
        result = DecodeBmp(bytes);
        if (result.ok() && options.bmpAlpha) ReadBmpAlpha(bytes, result.image);
        return result;
    }
    result.problem = Refusal(bytes.empty() ? "the file is empty"
                                           : "the file is neither a BMP nor a PNG picture (it "
                                             "starts with neither \"BM\" nor the PNG signature)");
    return result;
}

}  // namespace quenfrel::picture
