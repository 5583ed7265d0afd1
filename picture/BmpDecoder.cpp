/*
 * Turns a bitmap stream into the pixels of one window in a single forward pass. Decoding reads the
 * headers and palette, then chooses and allocates the window, then reads the pixels; the first
 * step to return a reason ends the run. Uncompressed rows go one at a time into held colours or
 * into codes, while RLE data is decoded to colours first and coded afterwards if asked. Pixels of
 * uncompressed rows that fall outside the window still go through the band rule, because they are
 * counted in opaqueOutside.
 */
#include "picture/BmpDecoder.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>

#include "model/Colour.h"
#include "model/StoredRows.h"
#include "picture/BmpHeader.h"
#include "picture/BmpRowCodes.h"
#include "picture/ColourTable.h"
#include "picture/RleDecoder.h"
#include "picture/RowFormats.h"

namespace quenfrel::picture {
namespace {

// The pixels among `colours` that `rule` draws.
std::uint64_t CountOpaque(const std::uint32_t* colours, std::size_t count, const BandRule& rule) {
    // The rule is applied to the 15-bit form of each colour, so these counts match what the
    // indexed counter gives for the same colours.
    std::uint64_t opaque = 0;
    for (std::size_t i = 0; i < count; ++i) opaque += IsDrawn(ColourToRgb555(colours[i]), rule);
    return opaque;
}

// Counts the pixels that `rule` draws in a stored row of palette indexes a byte
// at a time, without decoding it: rows outside the window are only counted.
class IndexedRowCounter {
public:
    IndexedRowCounter(const BmpHeader& header, const ColourTable& palette, const BandRule& rule)
        : bits_(header.bitCount), width_(header.width) {
        // Above 8 bits PerByte() would be 0 and there are no indexes to look up, so the tables
        // stay zero and callers must test Applies() before Count().
        if (!Applies()) return;
        for (std::size_t i = 0; i < palette.size(); ++i)
            opaqueIndex_[i] = IsDrawn(ColourToRgb555(palette[i]), rule);
        // Sums the per-index answers for each possible byte value, so opaqueIndex_ has to be
        // filled first.
        for (unsigned byte = 0; byte < 256; ++byte) {
            for (int k = 0; k < PerByte(); ++k) byteOpaque_[byte] += opaqueIndex_[IndexIn(byte, k)];
        }
    }

    bool Applies() const { return bits_ <= 8; }

    std::uint64_t Count(const std::uint8_t* row) const {
        // Whole bytes take one lookup each; the pixels left over are looked up singly so that
        // padding bits aren't counted. At 1 bit and a width of 10, one byte goes through the table
        // and two pixels come from the top bits of the next.
        const std::int32_t full = width_ / PerByte();
        std::uint64_t opaque = 0;
        for (std::int32_t i = 0; i < full; ++i) opaque += byteOpaque_[row[i]];
        for (int k = 0; k < width_ % PerByte(); ++k) opaque += opaqueIndex_[IndexIn(row[full], k)];
        return opaque;
    }

private:
    int PerByte() const { return 8 / bits_; }
    // The index of pixel k of a byte, the first pixel in the top bits.
    unsigned IndexIn(unsigned byte, int k) const {
        // With 2 bits a pixel, byte 0xE4 and k = 1, the shift is 8 - 4 = 4 and the masked result
        // is 2.
        return byte >> (8 - bits_ * (k + 1)) & ((1u << bits_) - 1);
    }

    int bits_;
    std::int32_t width_;
    std::array<std::uint8_t, 256> opaqueIndex_{};
    std::array<std::uint8_t, 256> byteOpaque_{};
};

// The right and bottom edges are taken from the uncut left and top, so cutting one side doesn't
// move the other: left -5 and width 8 keep columns 0 to 2. The sums are 64-bit because left +
// width may pass the 32-bit range. A negative size counts as 0, and an empty result is the
// all-zero window, which ReadRows treats as having every row outside.
PixelWindow CutToPicture(PixelWindow window, std::int32_t width, std::int32_t height) {
    const std::int64_t left = std::clamp<std::int64_t>(window.left, 0, width);
    const std::int64_t top = std::clamp<std::int64_t>(window.top, 0, height);
    const std::int64_t right = std::clamp<std::int64_t>(
        std::int64_t{window.left} + std::max(window.width, 0), left, width);
    const std::int64_t bottom = std::clamp<std::int64_t>(
        std::int64_t{window.top} + std::max(window.height, 0), top, height);
    if (right == left || bottom == top) return {};
    return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
            static_cast<std::int32_t>(right - left), static_cast<std::int32_t>(bottom - top)};
}

// One decode walks these steps in order; any of them may end it with an error.
class Decoding {
public:
    Decoding(ByteSource& file, const WindowChoice& choose, std::vector<std::uint32_t> storage,
             const BandRule& bands, bool asCodes, Rgb555Image codeStorage)
        : file_(file),
          reader_(file, kHeadBytes),
          choose_(choose),
          bands_(bands),
          asCodes_(asCodes) {
        picture_.held.pixels = std::move(storage);
        picture_.codes = std::move(codeStorage);
    }

    // The picture is moved out only when all three steps return an empty reason; otherwise the
    // result keeps its default picture and carries the reason.
    WindowResult Run() {
        WindowResult result;
        std::string reason = ReadHeaders();
        if (reason.empty()) reason = AllocateWindow();
        if (reason.empty()) reason = ReadPixels();
        if (reason.empty())
            result.picture = std::move(picture_);
        else
            result.problem = Refusal(std::move(reason));
        return result;
    }

private:
    std::string ReadHeaders() {
        // Looks at the head without consuming it, so that ReadPixels can still skip to the pixel
        // offset counted from the start of the file.
        const std::span<const std::uint8_t> head = reader_.Ahead(kHeadBytes);
        // A source of unknown size is checked only as its bytes are read.
        const std::uint64_t size = file_.Size().value_or(UINT64_MAX);
        if (std::string error = ParseHeader(head, size, header_); !error.empty()) return error;
        palette_ = ReadColourTable(head, header_);
        return {};
    }

    std::string AllocateWindow() {
        picture_.width = header_.width;
        picture_.height = header_.height;
        picture_.window =
            CutToPicture(choose_(header_.width, header_.height), header_.width, header_.height);
        const PixelWindow& window = picture_.window;
        picture_.held.width = window.width;
        picture_.held.height = window.height;
        const std::size_t count =
            static_cast<std::size_t>(window.width) * static_cast<std::size_t>(window.height);
        // The reused memory may hold an earlier picture. For RLE, assign overwrites all of it;
        // resize leaves old values in place, which is fine only because ReadRows writes every held
        // pixel or returns a problem.
        try {
            if (asCodes_ && !IsRle(header_.compression)) {  // every row is read into place
                picture_.rgb555 = true;
                picture_.held.pixels.clear();
                picture_.codes.Resize(window.width, window.height);
            } else if (IsRle(header_.compression)) {
                picture_.held.pixels.assign(count, 0);  // pixels the stream skips are black
            } else {
                picture_.held.pixels.resize(count);  // every row of the window is read into place
            }
        } catch (const std::bad_alloc&) {
            return PictureMemory(window.width, window.height) + ", more than there is free";
        }
        return {};
    }

    std::string ReadPixels() {
        // This can still fail after ParseHeader accepted the offset, when the source didn't know
        // its size.
        if (reader_.SkipTo(header_.pixelOffset) < header_.pixelOffset)
            return "the file's pixel data lies past the end of the file";
        if (IsRle(header_.compression)) {
            DecodeRle(reader_, header_, palette_, bands_, picture_);
            if (asCodes_) CodeHeldRows();
            return {};
        }
        return ReadRows();
    }

    // The window's pixels, held as colours, become its codes.
    void CodeHeldRows() {
        WindowedPicture& picture = picture_;
        Rgb555Image& codes = picture.codes;
        codes.Resize(picture.held.width, picture.held.height);
        const auto width = static_cast<std::size_t>(codes.width);
        for (std::int32_t y = 0; y < codes.height; ++y) {
            const std::span<const std::uint32_t> colours(
                picture.held.pixels.data() + static_cast<std::size_t>(y) * width, width);
            AddBands(ConvertToRgb555(colours, codes.CodesRow(y), codes.MaskRow(y), bands_));
        }
        // The colours may go only now, as each row above was converted from them.
        picture.held.pixels.clear();
        picture.rgb555 = true;
    }

    void AddBands(const BandCounts& counts) {
        picture_.codes.bands.black += counts.black;
        picture_.codes.bands.white += counts.white;
    }

    // A stored row of the window as codes, the band rule taken in the window
    // and the opaque pixels outside it counted in the same pass. The layouts
    // without a conversion of their own are decoded to colours first.
    void CodeRow(const std::uint8_t* row, std::int32_t y, RowDecoder decodeRow,
                 const RowContext& context, std::vector<std::uint32_t>& colours) {
        const PixelWindow& window = picture_.window;
        const auto width = static_cast<std::size_t>(header_.width);
        const auto left = static_cast<std::size_t>(window.left);
        const auto kept = static_cast<std::size_t>(window.width);
        const std::size_t right = left + kept;
        std::uint16_t* const codes = picture_.codes.CodesRow(y - window.top);
        std::uint64_t* const mask = picture_.codes.MaskRow(y - window.top);
        // The direct conversion never fills colours, so it counts the columns on either side
        // itself. With width 100, left 20 and kept 50, those are columns 0 to 19 and 70 to 99.
        if (rowCodes_) {
            AddBands(rowCodes_->Convert(row, left, kept, codes, mask, bands_));
            if (kept < width)
                picture_.opaqueOutside += rowCodes_->CountOpaque(row, 0, left, bands_) +
                                          rowCodes_->CountOpaque(row, right, width - right, bands_);
            return;
        }
        decodeRow(row, header_.width, context, colours.data());
        AddBands(ConvertToRgb555(std::span(colours).subspan(left, kept), codes, mask, bands_));
        picture_.opaqueOutside += CountOpaque(colours.data(), left, bands_) +
                                  CountOpaque(colours.data() + right, width - right, bands_);
    }

    // ParseHeader has checked that every row lies within the file.
    std::string ReadRows() {
        RowContext context;
        RowDecoder decodeRow = SelectRowDecoder(header_, palette_, context);
        if (!decodeRow)  // ParseHeader lets no other bit count through
            return "the file has an unsupported number of bits per pixel";
        const IndexedRowCounter indexed(header_, palette_, bands_);
        if (asCodes_) rowCodes_ = BmpRowCodes::For(header_, palette_);
        const PixelWindow& window = picture_.window;
        const auto width = static_cast<std::size_t>(header_.width);
        // Scratch space for one full-width row, reused for rows that are outside the window,
        // partly kept or coded by way of colours.
        std::vector<std::uint32_t> colours(width);
        for (std::int32_t stored = 0; stored < header_.height; ++stored) {
            // The last row may lack its padding.
            const std::span<const std::uint8_t> row =
                *reader_.ReadBytes(reader_.Ahead(header_.stride).size());
            // Padding may be missing but pixels may not: 5 pixels of 24 bits need 15 of the 16
            // bytes in a stride. For a source of unknown size, this is where a file cut short
            // shows up.
            if (row.size() < header_.rowBytes)
                return "the file's pixel data runs past the end of the file";
            // In a bottom-up picture of height 10, stored row 0 is y = 9, so the window's rows are
            // filled from its last to its first.
            const std::int32_t y = header_.topDown ? stored : header_.height - 1 - stored;
            if (y < window.top || y >= window.top + window.height) {
                if (indexed.Applies()) {
                    picture_.opaqueOutside += indexed.Count(row.data());
                } else {
                    decodeRow(row.data(), header_.width, context, colours.data());
                    picture_.opaqueOutside += CountOpaque(colours.data(), width, bands_);
                }
                continue;
            }
            if (picture_.rgb555) {
                CodeRow(row.data(), y, decodeRow, context, colours);
                continue;
            }
            const auto left = static_cast<std::size_t>(window.left);
            const auto kept = static_cast<std::size_t>(window.width);
            std::uint32_t* const heldRow =
                picture_.held.pixels.data() + std::size_t(y - window.top) * kept;
            // No pixel of this row lies outside the window, so there is nothing to add to
            // opaqueOutside.
            if (kept == width) {  // the whole row is kept: decoded in place
                decodeRow(row.data(), header_.width, context, heldRow);
                continue;
            }
            decodeRow(row.data(), header_.width, context, colours.data());
            std::copy_n(colours.data() + left, kept, heldRow);
            picture_.opaqueOutside +=
                CountOpaque(colours.data(), left, bands_) +
                CountOpaque(colours.data() + left + kept, width - left - kept, bands_);
        }
        return {};
    }

    ByteSource& file_;
    ByteCursor reader_;
    // Held by reference, so the caller's choice must outlive Run().
    const WindowChoice& choose_;
    const BandRule bands_;
    const bool asCodes_;
    // Set in ReadRows when codes are wanted and the layout has a direct conversion; while empty,
    // CodeRow goes by way of colours.
    std::optional<BmpRowCodes> rowCodes_;
    BmpHeader header_;
    ColourTable palette_{};
    WindowedPicture picture_;
};

}  // namespace

WindowResult DecodeBmpWindow(ByteSource& file, const WindowChoice& choose,
                             std::vector<std::uint32_t> storage, const BandRule& bands,
                             bool asCodes, Rgb555Image codeStorage) {
    return Decoding(file, choose, std::move(storage), bands, asCodes, std::move(codeStorage)).Run();
}

DecodeResult DecodeBmp(std::span<const std::uint8_t> file) {
    MemorySource source(file);
    WindowResult read = DecodeBmpWindow(source, [](std::int32_t width, std::int32_t height) {
        return PixelWindow{0, 0, width, height};
    });
    DecodeResult result;
    // Must be moved before the test below, because ok() looks at result.problem.
    result.problem = std::move(read.problem);
    if (result.ok()) result.image = std::move(read.picture.held);
    return result;
}

std::string PictureMemory(std::int64_t width, std::int64_t height) {
    // Floating point keeps the product from overflowing for any arguments. In the KB case the
    // added half keeps tiny pictures from showing as zero: one pixel reads as 1 KB.
    const double bytes = static_cast<double>(width) * static_cast<double>(height) * 4;
    char amount[32];
    if (bytes >= 1024.0 * 1024 * 1024)
        std::snprintf(amount, sizeof amount, "%.1f GB", bytes / (1024.0 * 1024 * 1024));
    else if (bytes >= 1024.0 * 1024)
        std::snprintf(amount, sizeof amount, "%.1f MB", bytes / (1024.0 * 1024));
    else
        std::snprintf(amount, sizeof amount, "%.0f KB", bytes / 1024 + 0.5);
    return std::to_string(width) + " x " + std::to_string(height) + " pixels need " + amount;
}

}  // namespace quenfrel::picture
