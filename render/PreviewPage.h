// The page of `quenfrel preview`: one HTML file that plays every animation of a
// patch on its common canvas, with the crosshair through the frames' center.
// The page's markup, style and script are preview/page.html; this fills in the
// patch. Frames travel as their runs of palette indices and the palette as 8-bit
// colours (widened from RGB555 as `extract` does), and the page draws a frame
// when it is shown.
//
// The page is written as the patch is read, one frame held at a time. A page
// whose data would be more than a browser holds in one file takes its frames
// from data files beside it instead (data/0001.js, ...), which it loads from
// file:// as scripts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ByteSink.h"
#include "patch/PatchReader.h"
#include "render/FrameCanvas.h"

namespace quenfrel::render {

// The bytes of a frame's data on the page, from its counts alone: the page's
// size is known before it is written.
std::uint64_t PreviewDataBytes(const PatchFrame& frame);

// The most frame data one page holds itself; a page of more is split. Headless
// Chromium opens a page of 469 MB in one file and fails on one of 670 MB (its
// longest string is 512 MB), so this keeps half of that (bench/preview-page.md).
inline constexpr std::uint64_t kMostDataInOnePage = std::uint64_t{256} << 20;
// About the frame data of one data file of a split page.
inline constexpr std::uint64_t kDataFileBytes = std::uint64_t{16} << 20;

// Where a split page's data files go.
class PreviewDataFiles {
public:
    virtual ~PreviewDataFiles() = default;
    // Starts the file `name` ("data/0001.js", relative to the page) and returns
    // where its bytes go until End().
    virtual base::ByteSink& Start(const std::string& name) = 0;
    // The file started last is complete.
    virtual void End() = 0;
};

// Reads a patch into its page. With `data`, the frames go into data files of
// about `dataFileBytes` of frame data each.
class PreviewPageWriter : public PatchVisitor {
public:
    PreviewPageWriter(base::ByteSink& page, std::string_view fileName,
                      PreviewDataFiles* data = nullptr,
                      std::uint64_t dataFileBytes = kDataFileBytes);

    // The animations' names, one an entry (an empty one gives none), shown on
    // their cards; given before the patch is read.
    void NameAnimations(std::vector<std::string> names) { names_ = std::move(names); }

    bool WantsRuns() const override { return true; }
    void EntryHead(std::size_t index, const PatchEntry& entry, std::int32_t frameCount) override;
    void Frame(std::size_t entry, std::size_t index, PatchFrame& frame) override;
    void EntryEnd(std::size_t index) override;
    // Once the patch was read whole: the rest of the page.
    void Finish();

    std::size_t Animations() const { return animations_; }  // that the page plays
    std::size_t Frames() const { return frames_; }
    std::size_t DataFiles() const { return dataFiles_; }

private:
    void Put(std::string_view text) { page_.Write(text.data(), text.size()); }
    void EndStatement();
    void EndDataFile();

    base::ByteSink& page_;
    std::string fileName_;
    std::vector<std::string> names_;
    PreviewDataFiles* data_;
    std::uint64_t dataFileBytes_;
    base::ByteSink* dataFile_ = nullptr;  // the data file being written
    std::uint64_t inDataFile_ = 0;        // frame data written into it
    std::size_t framesInStatement_ = 0;   // of the entry's frames in the data file
    std::string dataScripts_;             // the page's tags that load the data files
    std::size_t dataFiles_ = 0;
    std::size_t entry_ = 0;
    std::size_t framesOfEntry_ = 0;
    CanvasBox canvas_;  // the common canvas of the entry's frames so far
    std::size_t animations_ = 0;
    std::size_t frames_ = 0;
};

struct PreviewPage {
    std::string html;
    std::size_t animations = 0;
    std::size_t frames = 0;
};

// The whole page of `contents`, in memory.
PreviewPage MakePreviewPage(const PatchContents& contents, std::string_view fileName);

// The page as it is kept in the program, before the patch is filled in.
extern const std::string_view kPreviewPageTemplate;

}  // namespace quenfrel::render
