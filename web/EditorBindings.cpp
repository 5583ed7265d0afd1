// What the editor page calls of the core: a frame file decoded as the build
// reads it, a patch built from the page's project, a patch read back into
// frames, and the command line's rules for anchors and the order of names.
// Every call takes and gives plain script values; failures come back as a
// sentence in `error`, never as an exception into the page.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/ByteSink.h"
#include "base/Problem.h"
#include "base/ProblemText.h"
#include "model/Colour.h"
#include "patch/PatchReader.h"
#include "picture/PngWriter.h"
#include "pipeline/BuildPatch.h"
#include "pipeline/FrameDecoding.h"
#include "project/Anchors.h"
#include "project/NaturalOrder.h"
#include "render/FrameCanvas.h"

namespace quenfrel::web {

namespace {

using emscripten::val;

std::vector<std::uint8_t> BytesOf(const val& array) {
    std::vector<std::uint8_t> bytes(array["length"].as<std::size_t>());
    val(emscripten::typed_memory_view(bytes.size(), bytes.data())).call<void>("set", array);
    return bytes;
}

// A copy in the page's memory, so that the core's memory may grow and move.
val ArrayOf(const std::uint8_t* data, std::size_t size) {
    return val(emscripten::typed_memory_view(size, data)).call<val>("slice");
}

// A frame file with its bytes, kept while it is read.
class OwnedSource : public ByteSource {
public:
    explicit OwnedSource(std::vector<std::uint8_t> bytes)
        : bytes_(std::move(bytes)), source_(bytes_) {}
    std::optional<std::uint64_t> Size() const override { return source_.Size(); }
    std::size_t Read(std::uint8_t* into, std::size_t count) override {
        return source_.Read(into, count);
    }

private:
    std::vector<std::uint8_t> bytes_;
    MemorySource source_;
};

// The page's frame files, each asked of the page as the build reaches it.
class PageFiles : public pipeline::FrameFiles {
public:
    explicit PageFiles(std::function<val(const std::string&)> bytesOf)
        : bytesOf_(std::move(bytesOf)) {}
    std::unique_ptr<ByteSource> Open(const std::string& path,
                                     std::optional<base::Problem>& problem) override {
        const val bytes = bytesOf_(path);
        if (bytes.isUndefined() || bytes.isNull()) {
            problem = base::Problem(base::Problem::Step::kOpen, path, "no such file");
            return nullptr;
        }
        return std::make_unique<OwnedSource>(BytesOf(bytes));
    }

private:
    std::function<val(const std::string&)> bytesOf_;
};

pipeline::FrameDrawing DrawingOf(const val& options) {
    pipeline::FrameDrawing drawing;
    drawing.file.bmpAlpha = options["bmpAlpha"].as<bool>();
    drawing.rules.alphaThreshold = options["alphaThreshold"].as<int>();
    drawing.rules.keepBlack = options["keepBlack"].as<bool>();
    drawing.rules.keepWhite = options["keepWhite"].as<bool>();
    return drawing;
}

std::optional<pipeline::FrameCenter> CenterOf(const val& center) {
    if (center.isUndefined() || center.isNull()) return std::nullopt;
    return pipeline::FrameCenter{static_cast<std::int16_t>(center["x"].as<int>()),
                                 static_cast<std::int16_t>(center["y"].as<int>())};
}

// Four bytes a pixel, as a canvas takes them: the colours the patch will
// hold (RGB555 widened), transparent where the encoder leaves a pixel out.
std::vector<std::uint8_t> CanvasPixels(const picture::Image& image) {
    std::vector<std::uint8_t> rgba(image.pixels.size() * 4);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const std::uint16_t colour = ColourToRgb555(image.pixels[i]);
        if (IsTransparent(colour)) continue;
        const picture::Rgba shown = render::WidenRgb555(colour);
        rgba[4 * i] = shown.r;
        rgba[4 * i + 1] = shown.g;
        rgba[4 * i + 2] = shown.b;
        rgba[4 * i + 3] = 255;
    }
    return rgba;
}

// A patch's frame as the bytes of a PNG file, drawn a row at a time.
std::vector<std::uint8_t> PngOf(const picture::RowPicture& picture) {
    base::MemorySink png;
    picture::WritePng(png, picture);
    return png.data();
}

// {width, height, left, top, windowWidth, windowHeight, pixels, center, notes}
// of the part of the frame a patch can hold around `center` (or the picture's
// default center), or {error}.
val DecodeFrame(const std::string& name, const val& bytes, const val& options, const val& center) {
    val result = val::object();
    try {
        pipeline::FrameSource source{name, CenterOf(center), std::nullopt, DrawingOf(options)};
        PageFiles files([&](const std::string&) { return bytes; });
        std::optional<base::Problem> problem;
        const pipeline::DecodedFrame decoded = pipeline::DecodeFrame(source, files, problem);
        if (problem) {
            result.set("error", base::ProblemText(*problem));
            return result;
        }
        const picture::WindowedPicture& picture = decoded.picture;
        const FrameInfo frame = pipeline::FrameOfPicture(picture.width, picture.height, source);
        result.set("width", picture.width);
        result.set("height", picture.height);
        result.set("centerX", frame.centerX);
        result.set("centerY", frame.centerY);
        result.set("left", picture.window.left);
        result.set("top", picture.window.top);
        result.set("windowWidth", picture.window.width);
        result.set("windowHeight", picture.window.height);
        const std::vector<std::uint8_t> rgba = CanvasPixels(picture.held);
        result.set("pixels", ArrayOf(rgba.data(), rgba.size()));
        result.set("notes", pipeline::PixelRuleWarnings(decoded, source, ""));
    } catch (const std::bad_alloc&) {
        result.set("error", name + ": not enough memory to decode the picture");
    } catch (const std::exception& failure) {
        result.set("error", name + ": " + failure.what());
    }
    return result;
}

class PageObserver : public pipeline::BuildObserver {
public:
    void FramesDone(std::size_t) override {}
    void FramesCounted(std::size_t) override {}
    void Warnings(const std::string& lines) override { warnings += lines; }
    void Written(std::size_t index, const Palette& palette) override {
        colours.resize(index + 1);
        colours[index] = static_cast<int>(UsedPaletteSlots(palette));
        palettes.resize(index + 1);
        palettes[index] = palette;
    }
    std::string warnings;
    std::vector<int> colours;  // per animation, the palette slots it filled
    std::vector<Palette> palettes;
};

// Per frame of an animation whose palette filled up, its opaque pixels whose
// colour is not in the palette: those the patch draws in the palette's first
// colour. The frames are read again; nothing is kept of them.
val PaletteMisses(const pipeline::AnimationSource& animation, const Palette& palette,
                  pipeline::FrameFiles& files) {
    std::vector<bool> held(0x8000);
    for (const std::uint16_t colour : palette) held[colour & 0x7FFF] = true;
    val misses = val::array();
    for (const pipeline::FrameSource& frame : animation.frames) {
        std::optional<base::Problem> problem;
        const pipeline::DecodedFrame decoded = pipeline::DecodeFrame(frame, files, problem);
        std::size_t missed = 0;
        for (const std::uint32_t pixel : decoded.picture.held.pixels) {
            const std::uint16_t colour = ColourToRgb555(pixel);
            missed += !IsTransparent(colour) && !held[colour];
        }
        misses.call<void>("push", missed);
    }
    return misses;
}

// The patch of `project` ({options, animations: [{name, block, frames:
// [{file, center}]}]}) with the bytes `quenfrel build` writes for it:
// {bytes, warnings, colours, paletteMisses} or {error, warnings}.
val BuildPatch(const val& project, const val& bytesOf) {
    val result = val::object();
    PageObserver observer;
    try {
        const val options = project["options"];
        const pipeline::FrameDrawing drawing = DrawingOf(options);
        std::vector<pipeline::AnimationSource> animations;
        const val list = project["animations"];
        for (std::size_t a = 0; a < list["length"].as<std::size_t>(); ++a) {
            const val animation = list[a];
            pipeline::AnimationSource& source = animations.emplace_back();
            source.name = animation["name"].as<std::string>();
            source.blockNumber = animation["block"].as<std::int32_t>();
            source.place = "animation " + source.name;
            const val frames = animation["frames"];
            for (std::size_t f = 0; f < frames["length"].as<std::size_t>(); ++f) {
                const val frame = frames[f];
                source.frames.push_back({frame["file"].as<std::string>(), CenterOf(frame["center"]),
                                         std::nullopt, drawing});
            }
        }
        std::optional<QuantizeOptions> quantize;
        if (options["quantize"].as<bool>())
            quantize = QuantizeOptions{kPaletteSize, options["dither"].as<bool>()};
        PageFiles files([&](const std::string& path) { return bytesOf(path); });
        base::MemorySink sink;
        pipeline::BuildPatch(sink, animations, {1, "", files, quantize}, observer);
        result.set("bytes", ArrayOf(sink.data().data(), sink.data().size()));
        val colours = val::array();
        for (int used : observer.colours) colours.call<void>("push", used);
        result.set("colours", colours);
        val misses = val::array();
        for (std::size_t a = 0; a < observer.palettes.size(); ++a) {
            const Palette& palette = observer.palettes[a];
            const bool full = !quantize && palette.back() != 0;
            misses.call<void>("push",
                              full ? PaletteMisses(animations[a], palette, files) : val::null());
        }
        result.set("paletteMisses", misses);
    } catch (const base::ProblemError& failure) {
        result.set("error", base::ProblemText(failure.problem()));
    } catch (const std::bad_alloc&) {
        result.set("error", std::string("not enough memory to build the patch"));
    } catch (const std::exception& failure) {
        result.set("error", std::string(failure.what()));
    }
    result.set("warnings", observer.warnings);
    return result;
}

// What the patch reader found, in the page's words: "at byte 582, expected ...".
std::string AtByte(const base::Problem& found) {
    return "at byte " + std::to_string(found.offset.value_or(0)) + ", " + found.reason;
}

// A patch read back: {animations: [{block, colours, frames: [{centerX,
// centerY, width, height, png}]}], warnings} with each frame drawn as a PNG
// whose picture and center give the same record again; or {error}.
val ReadPatch(const std::string& name, const val& bytes) {
    val result = val::object();
    try {
        const std::vector<std::uint8_t> file = BytesOf(bytes);
        const PatchContents contents = quenfrel::ReadPatch(file);
        if (!contents.valid()) {
            result.set("error", name + ": not a valid patch: " + AtByte(*contents.problem));
            return result;
        }
        val animations = val::array();
        for (const PatchEntry& entry : contents.entries) {
            val animation = val::object();
            animation.set("block", entry.blockNumber);
            animation.set("colours", static_cast<int>(UsedPaletteSlots(entry.palette)));
            const render::DrawnPalette colours(entry.palette);
            val frames = val::array();
            for (const PatchFrame& frame : entry.frames) {
                const render::FrameRows rows(frame);
                const render::CanvasBox canvas =
                    render::CanvasOf(frame, render::CanvasChoice::Declared);
                const render::FramePicture picture(rows, colours, canvas);
                const std::vector<std::uint8_t> png = PngOf(picture);
                val shown = val::object();
                // The center where the box puts it: column -left, row -top.
                shown.set("centerX", -canvas.left);
                shown.set("centerY", -(canvas.Height() + canvas.top));
                shown.set("width", canvas.Width());
                shown.set("height", canvas.Height());
                shown.set("png", ArrayOf(png.data(), png.size()));
                frames.call<void>("push", shown);
            }
            animation.set("frames", frames);
            animations.call<void>("push", animation);
        }
        result.set("animations", animations);
        std::string warnings;
        for (const base::Problem& warning : contents.warnings)
            warnings += name + ": " + AtByte(warning) + "\n";
        result.set("warnings", warnings);
    } catch (const std::bad_alloc&) {
        result.set("error", name + ": not enough memory to read the patch");
    } catch (const std::exception& failure) {
        result.set("error", name + ": " + failure.what());
    }
    return result;
}

// {x, y} of the center an anchor ("bottom-center", "50%,0%") gives a frame of
// this size, or {error}.
val AnchorCenter(const std::string& text, int width, int height) {
    val result = val::object();
    std::string reason;
    const std::optional<pipeline::FrameAnchor> anchor = project::ParseAnchor(text, reason);
    if (!anchor) {
        result.set("error", "\"" + text + "\": " + reason);
        return result;
    }
    const pipeline::FrameCenter center = pipeline::AnchoredCenter(*anchor, width, height);
    result.set("x", center.x);
    result.set("y", center.y);
    return result;
}

bool NaturalLess(const std::string& a, const std::string& b) {
    return project::NaturalLess(a, b);
}

}  // namespace

EMSCRIPTEN_BINDINGS(quenfrel_editor) {
    emscripten::function("decodeFrame", &DecodeFrame);
    emscripten::function("buildPatch", &BuildPatch);
    emscripten::function("readPatch", &ReadPatch);
    emscripten::function("anchorCenter", &AnchorCenter);
    emscripten::function("naturalLess", &NaturalLess);
}

}  // namespace quenfrel::web
