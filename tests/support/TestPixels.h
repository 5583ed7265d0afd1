// Small pictures for tests: a grid of 0x00BBGGRR colours read through the
// encoder's pixel seam, and a reporter that keeps what it was told.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/FrameEncoder.h"
#include "model/PixelReader.h"
#include "model/Records.h"
#include "model/Reporter.h"

namespace quenfrel::test {

inline constexpr std::uint32_t W = 0xFFFFFF;  // white
inline constexpr std::uint32_t K = 0x000000;  // black
inline constexpr std::uint32_t R = 0x0000FF;  // red
inline constexpr std::uint32_t G = 0x00FF00;  // green
inline constexpr std::uint32_t B = 0xFF0000;  // blue

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // rows from the top

    Picture() = default;
    Picture(int w, int h, std::uint32_t fill = W)
        : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}
    Picture(int w, std::initializer_list<std::uint32_t> colours)
        : width(w), height(static_cast<int>(colours.size()) / w), pixels(colours) {}

    std::uint32_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

class PictureReader : public PixelReader {
public:
    explicit PictureReader(const Picture& picture) : picture_(picture) {}
    std::span<const std::uint32_t> Row(int y) override {
        return std::span(picture_.pixels)
            .subspan(static_cast<std::size_t>(y) * picture_.width,
                     static_cast<std::size_t>(picture_.width));
    }

private:
    const Picture& picture_;
};

// What PictureAccess tells of a frame without a picture.
inline constexpr char kMsgNoPicture[] = "the frame has no picture";

// Frames whose hBitmap points at a Picture; a null hBitmap can't be opened.
class PictureAccess : public BitmapAccess {
public:
    std::unique_ptr<PixelReader> Open(const FrameInfo& frame, std::string& error) override {
        if (!frame.hBitmap) {
            error = kMsgNoPicture;
            return nullptr;
        }
        return std::make_unique<PictureReader>(*static_cast<const Picture*>(frame.hBitmap));
    }
};

class ListReporter : public Reporter {
public:
    void Report(std::string_view message) override { messages.emplace_back(message); }
    void PaletteFull(std::size_t pixels) override { paletteFull.push_back(pixels); }
    std::vector<std::string> messages;
    std::vector<std::size_t> paletteFull;  // one count per report
};

// A frame over `picture` with the default center.
inline FrameInfo FrameOf(Picture& picture) {
    FrameInfo frame;
    frame.hBitmap = &picture;
    frame.width = static_cast<std::int16_t>(picture.width);
    frame.height = static_cast<std::int16_t>(picture.height);
    SetDefaultCenter(frame);
    return frame;
}

struct RunRecord {
    std::uint32_t header;
    std::vector<std::uint8_t> pixels;
    bool operator==(const RunRecord&) const = default;
};

// The runs of a frame's list, without the terminator; a list not encoded, or
// one that does not walk to its terminator, ends in a run of header 0xDEADBEEF.
inline std::vector<RunRecord> RunsOf(const FrameInfo& frame) {
    std::vector<RunRecord> runs;
    try {
        frame.runs.ForEach([&](std::uint32_t header, std::span<const std::uint8_t> pixels) {
            runs.push_back({header, {pixels.begin(), pixels.end()}});
        });
    } catch (const std::logic_error&) {
        runs.push_back({0xDEADBEEF, {}});
    }
    if (!frame.runs.Encoded()) runs.push_back({0xDEADBEEF, {}});
    return runs;
}

// The list of these runs, each header's length being its pixels' count.
inline RunList RunListOf(const std::vector<RunRecord>& runs) {
    std::vector<std::uint32_t> headers;
    std::vector<std::uint32_t> lengths;
    std::vector<std::uint8_t> indices;
    for (const RunRecord& run : runs) {
        headers.push_back(run.header);
        lengths.push_back(static_cast<std::uint32_t>(run.pixels.size()));
        indices.insert(indices.end(), run.pixels.begin(), run.pixels.end());
    }
    return MakeRunList(headers, lengths, indices);
}

}  // namespace quenfrel::test
