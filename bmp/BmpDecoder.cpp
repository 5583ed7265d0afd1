/*
 * Turns the bytes of a BMP file into an image of 32-bit colours, or into a sentence that says why
 * it can't. A small state machine parses the header, then the colour table, then the pixels, each
 * step relying on what the one before left in the shared context. RLE pixels go to their own
 * decoder in one call, while other formats are decoded row by row through a function chosen once
 * from the header. Loading from a path reads the whole file first and then takes the same route.
 */
#include "bmp/BmpDecoder.h"

#include <algorithm>
#include <fstream>
#include <new>
#include <system_error>

#include "bmp/BmpHeader.h"
#include "bmp/ByteReader.h"
#include "bmp/ColorTable.h"
#include "bmp/RleDecoder.h"
#include "bmp/RowFormats.h"

namespace quenfrel::bmp {
namespace {

// One decode walks these states in order; any step may end it in kFailed.
enum class DecodeState { kHeader, kPalette, kPixels, kDone, kFailed };

// Serves one decode only: it keeps a view of the file's bytes, which the caller must keep alive
// until Run returns, and Run moves the results out.
class DecodingContext {
public:
    explicit DecodingContext(std::span<const std::uint8_t> file) : file_(file) {}

    DecodeResult Run() {
        while (state_ != DecodeState::kDone && state_ != DecodeState::kFailed) Step();
        DecodeResult result;
        // A decode that fails late may already have sized or filled image_. Only the error is
        // handed over, so the result's image stays empty as DecodeResult promises.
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
                if (std::string error = ParseHeader(file_, header_); !error.empty())
                    Fail(std::move(error));
                else
                    state_ = DecodeState::kPalette;
                break;
            case DecodeState::kPalette:
                palette_ = ReadColorTable(file_, header_);
                state_ = DecodeState::kPixels;
                break;
            case DecodeState::kPixels:
                // Set before decoding because DecodePixels reports trouble through Fail, which
                // changes the state to kFailed. Setting kDone afterwards would overwrite that and
                // return a broken picture as a success.
                state_ = DecodeState::kDone;
                DecodePixels();
                break;
            case DecodeState::kDone:
            case DecodeState::kFailed:
                break;
        }
    }

    // ParseHeader has checked the dimensions and, for uncompressed pixels, that
    // every row lies within the file, so the allocation is what the file holds.
    void DecodePixels() {
        image_.width = header_.width;
        image_.height = header_.height;
        std::size_t width = static_cast<std::size_t>(header_.width);
        try {
            image_.pixels.assign(width * static_cast<std::size_t>(header_.height), 0);
        } catch (const std::bad_alloc&) {
            Fail("the picture is too large to hold in memory");
            return;
        }
        if (IsRle(header_.compression)) {
            DecodeRle(file_, header_, palette_, image_.pixels);
            return;
        }
        // SelectRowDecoder receives this context and every row call gets it again, so it must live
        // as long as the loop.
        RowContext context;
        RowDecoder decodeRow = SelectRowDecoder(header_, palette_, context);
        if (!decodeRow) {  // ParseHeader lets no other bit count through
            Fail("the file has an unsupported number of bits per pixel");
            return;
        }
        ByteReader reader(file_, header_.pixelOffset);
        // Asking Take for more than remains would yield nothing at all, hence the smaller of
        // stride and remainder. A 24-bit row of 3 pixels has a stride of 12, but the last may have
        // just its 9 pixel bytes.
        for (std::int32_t stored = 0; stored < header_.height; ++stored) {
            // The last row may lack its padding.
            auto row = reader.Take(std::min(header_.stride, reader.Remaining()));
            if (row.size() < header_.rowBytes) {
                Fail("the file's pixel data runs past the end of the file");
                return;
            }
            // Rows go top first in the image. In a bottom-up file of height 4, stored row 0
            // becomes y = 3 and stored row 3 becomes y = 0.
            std::int32_t y = header_.topDown ? stored : header_.height - 1 - stored;
            decodeRow(row.data(), header_.width, context,
                      image_.pixels.data() + std::size_t(y) * width);
        }
    }

    void Fail(std::string error) {
        error_ = std::move(error);
        state_ = DecodeState::kFailed;
    }

    std::span<const std::uint8_t> file_;
    DecodeState state_ = DecodeState::kHeader;
    std::string error_;
    BmpHeader header_;
    ColorTable palette_{};
    Image image_;
};

}  // namespace

DecodeResult DecodeBmp(std::span<const std::uint8_t> file) {
    return DecodingContext(file).Run();
}

DecodeResult LoadBmpFile(const std::filesystem::path& path) {
    DecodeResult result;
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    std::ifstream in(path, std::ios::binary);
    // Tested before the size is used: when file_size fails it returns the largest possible value,
    // which must not reach the allocation below.
    if (ec || !in) {
        result.error = "the file cannot be opened";
        return result;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A read that gets fewer bytes than asked also sets the fail bit, so a file that shrank since
    // it was measured ends here.
    if (!in) {
        result.error = "the file cannot be read";
        return result;
    }
    return DecodeBmp(bytes);
}

}  // namespace quenfrel::bmp
