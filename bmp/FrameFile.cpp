/*
 * Picks the decoder for a picture file by its first bytes and returns that decoder's result. The
 * file is opened once to look at its start, closed, and then opened again to be read whole. A BMP
 * takes the plain loader unless its alpha is wanted, which needs the file's bytes a second time
 * after decoding.
 */
#include "bmp/FrameFile.h"

#include <array>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "bmp/BmpAlpha.h"
#include "bmp/PngDecoder.h"

namespace quenfrel::bmp {

namespace {

// The whole file, or why not in `error`.
std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path, std::string& error) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    std::ifstream in(path, std::ios::binary);
    // Checked before size is used, because a failed file_size returns a huge number.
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

DecodeResult Decoded(const std::filesystem::path& path, bool png, bool bmpAlpha) {
    DecodeResult result;
    const std::vector<std::uint8_t> bytes = ReadWholeFile(path, result.error);
    // ReadWholeFile wrote its reason straight into result.error, so the result can go back as it
    // is.
    if (!result.ok()) return result;
    if (png) return DecodePng(bytes);
    result = DecodeBmp(bytes);
    // Alpha is added to an image that is already decoded, from the same bytes, so a refused BMP
    // never gets this far.
    if (result.ok() && bmpAlpha) ReadBmpAlpha(bytes, result.image);
    return result;
}

}  // namespace

DecodeResult LoadFrameFile(const std::filesystem::path& path, const FrameFileOptions& options) {
    std::array<std::uint8_t, sizeof kPngSignature> start{};
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        DecodeResult result;
        result.error = "the file cannot be opened";
        return result;
    }
    in.read(reinterpret_cast<char*>(start.data()), static_cast<std::streamsize>(start.size()));
    // A file shorter than the signature makes the read fail, yet gcount still tells how many bytes
    // came. Limiting head to them keeps a two-byte "BM" file on the BMP path, where the decoder
    // gives the exact reason.
    const std::size_t got = static_cast<std::size_t>(in.gcount());
    in.close();
    const std::span<const std::uint8_t> head(start.data(), got);
    if (HasPngSignature(head)) return Decoded(path, true, false);
    if (got >= 2 && head[0] == 'B' && head[1] == 'M')
        return options.bmpAlpha ? Decoded(path, false, true) : LoadBmpFile(path);
    DecodeResult result;
    result.error = got == 0 ? "the file is empty"
                            : "the file is neither a BMP nor a PNG picture (it starts with neither "
                              "\"BM\" nor the PNG signature)";
    return result;
}

}  // namespace quenfrel::bmp
