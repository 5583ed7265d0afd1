#include "render/PreviewPage.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

#include "render/CommonCanvas.h"
#include "render/FrameCanvas.h"

namespace quenfrel::render {

namespace {

std::string Base64(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) text += kDigits[(group >> shift) & 63];
    }
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        const std::uint32_t group = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
        text += kDigits[(group >> 18) & 63];
        text += kDigits[(group >> 12) & 63];
        text += rest == 2 ? kDigits[(group >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

void PutU16(std::vector<std::uint8_t>& bytes, int value) {
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

// A frame's runs on the canvas, as the page's drawFrame() reads them. A run
// header reaches only so far (see CommonCanvas.h), so 16 bits hold every
// column, row and length.
std::string CanvasRuns(const PatchFrame& frame, const CanvasBox& canvas) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(6 * frame.runs.size() + frame.indices.size());
    for (const PatchRun& run : frame.runs) {
        const std::span<const std::uint8_t> indices = frame.IndicesOf(run);
        PutU16(bytes, run.xOffset - canvas.left);
        PutU16(bytes, run.yOffset - canvas.top);
        PutU16(bytes, static_cast<int>(indices.size()));
        bytes.insert(bytes.end(), indices.begin(), indices.end());
    }
    return Base64(bytes);
}

// Red, green, blue and alpha of each slot; a free slot is transparent.
std::string Colours(const Palette& palette) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(4 * palette.size());
    for (const std::uint16_t slot : palette) {
        const picture::Rgba colour = slot == 0 ? picture::Rgba{} : WidenRgb555(slot);
        bytes.insert(bytes.end(), {colour.r, colour.g, colour.b, colour.a});
    }
    return Base64(bytes);
}

std::string EscapedHtml(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

void Replace(std::string& page, std::string_view marker, const std::string& text) {
    const std::size_t at = page.find(marker);
    if (at != std::string::npos) page.replace(at, marker.size(), text);
}

}  // namespace

PreviewPage MakePreviewPage(const PatchContents& contents, std::string_view fileName) {
    PreviewPage page;
    nlohmann::json animations = nlohmann::json::array();
    for (std::size_t e = 0; e < contents.entries.size(); ++e) {
        const PatchEntry& entry = contents.entries[e];
        nlohmann::json animation = {
            {"entry", e + 1}, {"block", entry.blockNumber}, {"frames", nlohmann::json::array()}};
        if (!entry.frames.empty()) {
            const CanvasBox canvas = CommonCanvasOf(entry);
            animation["width"] = canvas.Width();
            animation["height"] = canvas.Height();
            animation["centerX"] = -canvas.left;
            animation["centerY"] = -canvas.top;
            animation["colours"] = Colours(entry.palette);
            for (const PatchFrame& frame : entry.frames) {
                animation["frames"].push_back(CanvasRuns(frame, canvas));
            }
            ++page.animations;
            page.frames += entry.frames.size();
        }
        animations.push_back(std::move(animation));
    }
    const nlohmann::json patch = {{"file", std::string(fileName)}, {"animations", animations}};
    std::string data = patch.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Inside a script element "</script>" would end it; '<' stands only in strings.
    std::string safe;
    safe.reserve(data.size());
    for (const char c : data) {
        if (c == '<') {
            safe += "\\u003c";
        } else {
            safe += c;
        }
    }
    // The data first: the title's marker comes before it in the page, so a file
    // name that holds a marker can't be taken for the data's.
    page.html = std::string(kPreviewPageTemplate);
    Replace(page.html, "@PATCH@", safe);
    Replace(page.html, "@TITLE@", EscapedHtml(fileName) + " \xE2\x80\x94 preview");
    return page;
}

}  // namespace quenfrel::render
