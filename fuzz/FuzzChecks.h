// What must hold for any bytes given to a reader, shared by the fuzz targets and
// by the tests that replay the inputs the fuzzers once found failing. Each check
// returns what went wrong, or an empty string.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "model/Colour.h"
#include "model/PixelRows.h"
#include "patch/PatchReader.h"
#include "patch/PatchWriter.h"
#include "picture/BmpDecoder.h"
#include "picture/FrameFile.h"

namespace quenfrel::fuzz {

// What a decoding gave, read or refused: a refused file comes with no pixels; a
// read `what` (a picture, a frame) fits a frame and holds exactly the window
// asked for, cut to it.
inline std::string CheckWindowedPicture(bool read, const picture::WindowedPicture& picture,
                                        const std::string& what) {
    if (!read) return picture.held.pixels.empty() ? "" : "a refused file came with pixels";
    if (picture.width <= 0 || picture.height <= 0 || picture.width > 32767 ||
        picture.height > 32767)
        return "a " + what + " of " + std::to_string(picture.width) + " x " +
               std::to_string(picture.height) + " pixels was read";
    const picture::PixelWindow& window = picture.window;
    if (window.width > 1024 || window.height > 1024 || window.left < 0 || window.top < 0 ||
        window.left + window.width > picture.width || window.top + window.height > picture.height)
        return "the window lies outside the " + what + " or is larger than asked";
    if (picture.held.pixels.size() != static_cast<std::size_t>(window.width) * window.height)
        return "the pixels do not match the window's size";
    return {};
}

// The decoder reads the file or refuses it with a reason; a picture it reads
// fits a frame, and it holds exactly the window asked for (around the middle,
// as a frame's default center), cut to the picture.
// Read straight into codes, it holds the codes of those pixels, the band rule
// taken, and counts the same pixels outside the window.
inline std::string CheckBmpDecoding(std::span<const std::uint8_t> file) {
    const auto middle = [](std::int32_t width, std::int32_t height) {
        return picture::PixelWindow{width / 2 - 512, height / 2 - 512, 1024, 1024};
    };
    MemorySource source(file);
    const BandRule keepBlack{true, false};
    const picture::WindowResult result = picture::DecodeBmpWindow(source, middle, {}, keepBlack);
    if (std::string problem = CheckWindowedPicture(result.ok(), result.picture, "picture");
        !problem.empty())
        return problem;
    MemorySource again(file);
    const picture::WindowResult coded =
        picture::DecodeBmpWindow(again, middle, {}, keepBlack, true);
    if (coded.ok() != result.ok()) return "read as codes, the file was read otherwise";
    if (!result.ok()) return {};
    const picture::Image& held = result.picture.held;
    const picture::Rgb555Image& codes = coded.picture.codes;
    if (!coded.picture.rgb555 || codes.width != held.width || codes.height != held.height)
        return "the codes do not match the window's size";
    if (coded.picture.opaqueOutside != result.picture.opaqueOutside)
        return "read as codes, another count of opaque pixels outside the window";
    for (std::int32_t y = 0; y < held.height; ++y)
        for (std::int32_t x = 0; x < held.width; ++x) {
            std::uint16_t code =
                ColourToRgb555(held.pixels[static_cast<std::size_t>(y) * held.width + x]);
            if (code == kTransparentBlack) code = kVisibleBlackCode;
            const bool opaque = codes.MaskRow(y)[x / 64] >> (x % 64) & 1;
            if (codes.CodesRow(y)[x] != code || opaque == IsTransparent(code))
                return "a code differs from its colour's";
        }
    return {};
}

// A frame's file read as a build reads it, a BMP or a PNG, with its alpha
// asked for: read or refused with a reason, holding exactly the window asked
// for, drawn in colours without alpha.
inline std::string CheckFrameDecoding(std::span<const std::uint8_t> file) {
    MemorySource source(file);
    const picture::FrameWindowResult result = picture::LoadFrameWindow(
        source, {.bmpAlpha = true}, {}, [](std::int32_t w, std::int32_t h) {
            return picture::PixelWindow{w / 2 - 512, h / 2 - 512, 1024, 1024};
        });
    if (std::string problem = CheckWindowedPicture(result.ok(), result.picture, "frame");
        !problem.empty())
        return problem;
    for (std::uint32_t pixel : result.picture.held.pixels)
        if (pixel >> 24 != 0) return "a pixel kept its alpha after the pixel rules";
    return {};
}

// The bytes the writer writes for what the reader read from a valid patch.
inline std::vector<std::uint8_t> RewritePatch(const PatchContents& contents) {
    base::MemorySink bytes;
    PatchWriter writer(bytes, contents.entryCount);
    for (const PatchEntry& entry : contents.entries) {
        std::vector<FrameInfo> frames(entry.frames.size());
        std::vector<const FrameInfo*> written;
        for (std::size_t k = 0; k < frames.size(); ++k) {
            const PatchFrame& read = entry.frames[k];
            FrameInfo& frame = frames[k];
            frame.centerX = read.centerX;
            frame.centerY = read.centerY;
            frame.width = read.width;
            frame.height = read.height;
            std::vector<std::uint32_t> headers;
            std::vector<std::uint32_t> lengths;
            std::vector<std::uint8_t> indices;
            for (const PatchRun& run : read.runs) {
                headers.push_back(run.header);
                lengths.push_back(run.length);
                const std::span<const std::uint8_t> runIndices = read.IndicesOf(run);
                indices.insert(indices.end(), runIndices.begin(), runIndices.end());
            }
            frame.runs = MakeRunList(headers, lengths, indices);
            written.push_back(&frame);
        }
        FrameRecords records = FrameRecords::Of(written);
        writer.WriteEntry(entry.blockNumber, entry.palette, records);
    }
    return bytes.data();
}

// The reader tells the first problem or takes the patch as valid; a valid patch
// is one the writer writes byte for byte from what was read.
inline std::string CheckPatchReading(std::span<const std::uint8_t> file) {
    const PatchContents contents = ReadPatch(file);
    if (!contents.valid()) {
        if (contents.problem->reason.empty()) return "a problem without a message";
        if (!contents.problem->offset) return "a problem without an offset";
        if (*contents.problem->offset > file.size()) return "a problem past the end of the file";
        return {};
    }
    if (contents.entries.size() != static_cast<std::size_t>(contents.entryCount))
        return "a valid patch whose entries differ from its entry count";
    const std::vector<std::uint8_t> rewritten = RewritePatch(contents);
    if (!std::equal(rewritten.begin(), rewritten.end(), file.begin(), file.end()))
        return "a valid patch that the writer writes otherwise";
    return {};
}

}  // namespace quenfrel::fuzz
