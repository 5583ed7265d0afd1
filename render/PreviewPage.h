// The page of `quenfrel preview`: one HTML file that plays every animation of a
// patch on its common canvas, with the crosshair through the frames' center.
// The page's markup, style and script are preview/page.html; this fills in the
// patch. Frames travel as their runs of palette indices and the palette as 8-bit
// colours (widened from RGB555 as `extract` does), and the page draws a frame
// the first time its animation comes into view.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "patch/PatchReader.h"

namespace quenfrel::render {

struct PreviewPage {
    std::string html;
    std::size_t animations = 0;  // that the page plays
    std::size_t frames = 0;
};

// `fileName` names the patch in the page's title.
PreviewPage MakePreviewPage(const PatchContents& contents, std::string_view fileName);

// The page as it is kept in the program, before the patch is filled in.
extern const std::string_view kPreviewPageTemplate;

}  // namespace quenfrel::render
