/*
 * Builds an HTML page by writing the template's parts around a JSON object that describes the
 * animations. PreviewPageWriter writes the page's start in its constructor, then wants EntryHead,
 * a Frame for each frame and EntryEnd for one entry after another, and Finish once at the end.
 * Each frame becomes a quoted Base64 string, put either straight into the entry's list in the page
 * or into a script file, in which case that list stays empty. MakePreviewPage drives the same
 * calls from a patch already in memory.
 */
#include "render/PreviewPage.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

namespace quenfrel::render {

namespace {

// Three bytes give four digits, and a rest of one or two bytes is padded with '=' to four. The
// single byte 0x4D gives "TQ==": its upper six bits are 19 (T), its last two followed by zeros are
// 16 (Q).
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

// Low byte first. The casts keep the low bits only, so a negative offset goes as two's complement:
// -2 becomes FE FF.
void PutU16(std::vector<std::uint8_t>& bytes, int value) {
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

// A frame's runs, as the page's drawFrame() reads them: each run's column and
// row from the center and its length, 16 bits each (a run header reaches only
// so far, see CommonCanvas.h), then its indices.
std::string CenteredRuns(const PatchFrame& frame) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(6 * frame.runs.size() + frame.indices.size());
    for (const PatchRun& run : frame.runs) {
        const std::span<const std::uint8_t> indices = frame.IndicesOf(run);
        PutU16(bytes, run.xOffset);
        PutU16(bytes, run.yOffset);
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

// One pass over the text, so the '&' of an entity just added is not escaped again.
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

// A text as a JSON string that can stand inside a script element: there
// "</script>" would end it, and '<' stands only in strings.
std::string ScriptString(std::string_view text) {
    // With the replace handler, bytes that are not valid UTF-8 become U+FFFD; by default dump()
    // would throw on such a file name.
    const std::string json = nlohmann::json(std::string(text))
                                 .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string safe;
    safe.reserve(json.size());
    for (const char c : json) {
        if (c == '<') {
            safe += "\\u003c";
        } else {
            safe += c;
        }
    }
    return safe;
}

constexpr std::string_view kPatchMarker = "@PATCH@";
constexpr std::string_view kDataMarker = "@DATA@";

// The template's parts around the data: before it, between the data and the
// data files' scripts, and after them.
struct TemplateParts {
    std::string_view before, between, after;
};

// Relies on the template holding both markers, the patch's first, since the search for the data's
// starts there. The parts are views into the template, not copies.
TemplateParts Parts() {
    const std::string_view page = kPreviewPageTemplate;
    const std::size_t patch = page.find(kPatchMarker);
    const std::size_t data = page.find(kDataMarker, patch);
    return {page.substr(0, patch),
            page.substr(patch + kPatchMarker.size(), data - patch - kPatchMarker.size()),
            page.substr(data + kDataMarker.size())};
}

}  // namespace

// Must agree with what CenteredRuns() packs: 6 bytes a run and one an index. With 2 runs and 10
// opaque pixels that is 22 bytes, so 32 digits, and 35 bytes in all.
std::uint64_t PreviewDataBytes(const PatchFrame& frame) {
    const std::uint64_t bytes = 6 * std::uint64_t{frame.runCount} + frame.opaquePixels;
    return (bytes + 2) / 3 * 4 + 3;  // its digits, the quotes and a comma
}

PreviewPageWriter::PreviewPageWriter(base::ByteSink& page, std::string_view fileName,
                                     PreviewDataFiles* data, std::uint64_t dataFileBytes)
    : page_(page), fileName_(fileName), data_(data), dataFileBytes_(dataFileBytes) {
    // The title only in the part before the data, so that a file name that
    // holds a marker can't be taken for the data's.
    std::string before(Parts().before);
    const std::size_t title = before.find("@TITLE@");
    if (title != std::string::npos)
        before.replace(title, 7, EscapedHtml(fileName_) + " \xE2\x80\x94 preview");
    Put(before);
    // Leaves the object and its list of animations open; Finish() closes both.
    Put("{\"file\":" + ScriptString(fileName_) + ",\"animations\":[");
}

// Starts the entry's count and canvas afresh and leaves its list of frames open for Frame() and
// EntryEnd().
void PreviewPageWriter::EntryHead(std::size_t index, const PatchEntry& entry,
                                  std::int32_t frameCount) {
    entry_ = index;
    framesOfEntry_ = 0;
    canvas_ = {};
    // The comma hangs on the index, so entries must come in order from 0.
    std::string head = index == 0 ? "{" : ",{";
    // The page's number counts from 1, whereas the data files name the entry by its index from 0.
    head += "\"entry\":" + std::to_string(index + 1) +
            ",\"block\":" + std::to_string(entry.blockNumber);
    if (index < names_.size() && !names_[index].empty())
        head += ",\"name\":" + ScriptString(names_[index]);
    if (frameCount > 0) head += ",\"colours\":\"" + Colours(entry.palette) + "\"";
    head += ",\"frames\":[";
    Put(head);
}

void PreviewPageWriter::Frame(std::size_t, std::size_t, PatchFrame& frame) {
    canvas_.Include(CanvasOf(frame, CanvasChoice::Bbox));
    // Appended rather than added: GCC 12 warns falsely (-Wrestrict) of "," + runs.
    std::string runs = "\"";
    runs += CenteredRuns(frame);
    runs += '"';
    if (!data_) {
        if (framesOfEntry_ > 0) Put(",");
        Put(runs);
    } else {
        // Checked before a frame is added, so a file may pass the limit by its last frame and
        // holds at least one. An entry cut here goes on in the next file with a second push of the
        // same index.
        if (dataFile_ && inDataFile_ >= dataFileBytes_) EndDataFile();
        // A data file is started only once a frame needs it, so a patch without frames makes none.
        if (!dataFile_) {
            ++dataFiles_;
            std::string name = std::to_string(dataFiles_);
            // Padded to four digits: 7 gives data/0007.js, and 12345 stays as it is.
            name = "data/" + std::string(name.size() < 4 ? 4 - name.size() : 0, '0') + name + ".js";
            dataScripts_ += "\n<script src=\"" + name + "\"></script>";
            dataFile_ = &data_->Start(name);
            // Whichever script runs first makes the array, and the others add to it.
            const std::string_view start = "window.previewFrames = window.previewFrames || [];\n";
            dataFile_->Write(start.data(), start.size());
            inDataFile_ = 0;
            framesInStatement_ = 0;
        }
        std::string text;
        // One statement holds an entry's frames in this file: previewFrames.push([2,
        // ["...","..."]]); for the entry at index 2.
        if (framesInStatement_ == 0) text = "previewFrames.push([" + std::to_string(entry_) + ", [";
        if (framesInStatement_ > 0) text += ',';
        text += runs;
        dataFile_->Write(text.data(), text.size());
        inDataFile_ += text.size();
        ++framesInStatement_;
    }
    ++framesOfEntry_;
    ++frames_;
}

// A count of zero means no statement is open, so a second call writes nothing.
void PreviewPageWriter::EndStatement() {
    if (dataFile_ && framesInStatement_ > 0) {
        const std::string_view end = "]]);\n";
        dataFile_->Write(end.data(), end.size());
    }
    framesInStatement_ = 0;
}

// The statement's end has to be written before the file is ended. Clearing the pointer makes the
// next frame start a new file.
void PreviewPageWriter::EndDataFile() {
    EndStatement();
    if (dataFile_) data_->End();
    dataFile_ = nullptr;
}

// Ends the entry's statement but not the data file, which the next entry's frames may go on
// filling.
void PreviewPageWriter::EntryEnd(std::size_t) {
    EndStatement();
    std::string end = "]";
    // An entry without frames gets no size or center and is not counted as an animation.
    if (framesOfEntry_ > 0) {
        // As CommonCanvasOf() makes it.
        const CanvasBox canvas = canvas_.Empty() ? CanvasBox{0, 0, 1, 1} : canvas_;
        // Canvas edges are measured from the center, so a left edge of -20 puts the center 20
        // pixels into the canvas.
        end += ",\"width\":" + std::to_string(canvas.Width()) +
               ",\"height\":" + std::to_string(canvas.Height()) +
               ",\"centerX\":" + std::to_string(-canvas.left) +
               ",\"centerY\":" + std::to_string(-canvas.top);
        ++animations_;
    }
    Put(end + "}");
}

// Ends the last data file first. The tags gathered in dataScripts_ can go out only now, when all
// data files are known; without data files they are empty.
void PreviewPageWriter::Finish() {
    EndDataFile();
    Put("]}");
    const TemplateParts parts = Parts();
    Put(parts.between);
    Put(dataScripts_);
    Put(parts.after);
}

PreviewPage MakePreviewPage(const PatchContents& contents, std::string_view fileName) {
    base::MemorySink sink;
    PreviewPageWriter writer(sink, fileName);
    for (std::size_t e = 0; e < contents.entries.size(); ++e) {
        PatchEntry entry = contents.entries[e];
        const auto frames = static_cast<std::int32_t>(entry.frames.size());
        // Frame() takes a frame it may change, so the frames come from the copy of the entry and
        // `contents` stays as it was. EntryHead() gets the entry without them, and their number
        // separately.
        std::vector<PatchFrame> taken = std::move(entry.frames);
        entry.frames.clear();
        writer.EntryHead(e, entry, frames);
        for (std::size_t f = 0; f < taken.size(); ++f) writer.Frame(e, f, taken[f]);
        writer.EntryEnd(e);
    }
    writer.Finish();
    return {std::string(sink.data().begin(), sink.data().end()), writer.Animations(),
            writer.Frames()};
}

}  // namespace quenfrel::render
