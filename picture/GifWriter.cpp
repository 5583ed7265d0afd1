#include "picture/GifWriter.h"

#include <gif_lib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "base/Problem.h"

namespace quenfrel::picture {

namespace {

// Where giflib's bytes go: the sink, as they come. A write that fails is kept
// and ends the encoding (giflib is C: nothing may be thrown through it).
struct GifOutput {
    base::ByteSink& sink;
    std::optional<base::WriteError> failure;
};

int Append(GifFileType* gif, const GifByteType* data, int size) {
    auto* output = static_cast<GifOutput*>(gif->UserData);
    if (output->failure) return 0;
    try {
        output->sink.Write(data, static_cast<std::size_t>(size));
    } catch (const base::WriteError& error) {
        output->failure = error;
        return 0;
    }
    return size;
}

// The loop block: "NETSCAPE2.0", then sub-block 1 with a loop count of 0, forever.
bool PutLoopForever(GifFileType* gif) {
    static const GifByteType kName[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType kForever[] = {1, 0, 0};
    return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif, sizeof kName, kName) == GIF_OK &&
           EGifPutExtensionBlock(gif, sizeof kForever, kForever) == GIF_OK &&
           EGifPutExtensionTrailer(gif) == GIF_OK;
}

// Encodes the picture into the output a frame at a time, each written line by
// line as it is made; empty when it all went, else why not.
std::string Encode(const GifPicture& picture, GifOutput& output) {
    int error = 0;
    GifFileType* gif = EGifOpen(&output, &Append, &error);
    if (!gif) return std::string("cannot start the GIF: ") + GifErrorString(error);
    EGifSetGifVersion(gif, true);

    GifColorType colours[256];
    for (std::size_t i = 0; i < 256; ++i) {
        colours[i] = {picture.colours[i].r, picture.colours[i].g, picture.colours[i].b};
    }
    ColorMapObject* map = GifMakeMapObject(256, colours);
    bool ok = map && EGifPutScreenDesc(gif, picture.width, picture.height, 8, picture.transparent,
                                       map) == GIF_OK;
    GifFreeMapObject(map);
    ok = ok && PutLoopForever(gif);

    // Each frame replaces the one before: the canvas is cleared between them, so
    // that nothing shows through a frame's transparent pixels.
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_BACKGROUND;
    control.UserInputFlag = false;
    control.DelayTime = picture.delayCentiseconds;
    for (std::size_t f = 0; ok && f < picture.frames; ++f) {
        GifFrame frame = picture.frame(f);
        control.TransparentColor = frame.transparent;
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension) == GIF_OK &&
             EGifPutImageDesc(gif, 0, 0, picture.width, picture.height, false, nullptr) == GIF_OK;
        for (int y = 0; ok && y < picture.height; ++y) {
            ok = EGifPutLine(gif, &frame.indices[static_cast<std::size_t>(y) * picture.width],
                             picture.width) == GIF_OK;
        }
    }
    const std::string why = ok ? std::string() : GifErrorString(gif->Error);
    const bool closed = EGifCloseFile(gif, &error) == GIF_OK;
    if (output.failure) throw *output.failure;
    if (!closed && ok) return GifErrorString(error);
    return why.empty() ? why : "cannot encode the GIF: " + why;
}

}  // namespace

void WriteGif(base::ByteSink& out, const GifPicture& picture) {
    GifOutput output{out, std::nullopt};
    if (std::string why = Encode(picture, output); !why.empty()) {
        throw base::ProblemError(base::Problem(base::Problem::Step::kEncode, {}, std::move(why)));
    }
}

}  // namespace quenfrel::picture
