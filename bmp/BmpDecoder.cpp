#include "bmp/BmpDecoder.h"

#include <fstream>
#include <system_error>

#include "bmp/BmpHeader.h"
#include "bmp/BmpPalette.h"
#include "bmp/RleDecoder.h"
#include "bmp/RowFormats.h"

namespace quenfrel::bmp {
namespace {

// One decode walks these states in order; any step may end it in kFailed.
enum class DecodeState { kHeader, kPalette, kPixels, kDone, kFailed };

class DecodingContext {
public:
    explicit DecodingContext(std::span<const std::uint8_t> file) : file_(file) {}

    DecodeResult Run() {
        while (state_ != DecodeState::kDone && state_ != DecodeState::kFailed) Step();
        DecodeResult result;
        if (state_ == DecodeState::kFailed)
            result.error = error_;
        else
            result.image = std::move(image_);
        return result;
    }

private:
    void Step() {
        switch (state_) {
            case DecodeState::kHeader:
                error_ = ParseHeader(file_, header_);
                state_ = error_.empty() ? DecodeState::kPalette : DecodeState::kFailed;
                break;
            case DecodeState::kPalette:
                palette_ = ReadPalette(file_, header_);
                state_ = DecodeState::kPixels;
                break;
            case DecodeState::kPixels:
                DecodePixels();
                state_ = DecodeState::kDone;
                break;
            case DecodeState::kDone:
            case DecodeState::kFailed: break;
        }
    }

    // ParseHeader has checked the dimensions and, for uncompressed pixels, that
    // every row lies within the file, so the allocation is what the file holds.
    void DecodePixels() {
        image_.width = header_.width;
        image_.height = header_.height;
        std::size_t width = static_cast<std::size_t>(header_.width);
        image_.pixels.assign(width * static_cast<std::size_t>(header_.height), 0);
        if (header_.compression == Compression::kRle8 ||
            header_.compression == Compression::kRle4) {
            DecodeRle(file_, header_, palette_, image_.pixels);
            return;
        }
        RowContext context;
        RowDecoder decodeRow = SelectRowDecoder(header_, palette_, context);
        const std::uint8_t* stored = file_.data() + header_.pixelOffset;
        for (std::int32_t y = 0; y < header_.height; ++y) {
            std::int32_t storedRow = header_.topDown ? y : header_.height - 1 - y;
            decodeRow(stored + std::size_t(storedRow) * header_.stride, header_.width, context,
                      image_.pixels.data() + std::size_t(y) * width);
        }
    }

    std::span<const std::uint8_t> file_;
    DecodeState state_ = DecodeState::kHeader;
    std::string error_;
    BmpHeader header_;
    Palette palette_{};
    Image image_;
};

}  // namespace

DecodeResult DecodeBmp(std::span<const std::uint8_t> file) { return DecodingContext(file).Run(); }

DecodeResult LoadBmpFile(const std::filesystem::path& path) {
    DecodeResult result;
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    std::ifstream in(path, std::ios::binary);
    if (ec || !in) {
        result.error = "cannot open \"" + path.string() + "\"";
        return result;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in) {
        result.error = "cannot read \"" + path.string() + "\"";
        return result;
    }
    return DecodeBmp(bytes);
}

}  // namespace quenfrel::bmp
