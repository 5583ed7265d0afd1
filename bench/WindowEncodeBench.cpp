// The window's encoding of a frame set under Wine, and what it is made of. The
// frames are loaded as the window loads them (LoadImageA from the file) and
// encoded as the main window encodes them: the device context pixel reader on a
// real window's device context, then the core's encoder. Beside it, each part
// alone, and the core's encoding of the same files decoded by the core, in this
// process. bench/compare.sh sets the first figure beside the native core's.
//
//   quenfrel_window_bench FILE.bmp...
#include <windows.h>

#include <cstdio>
#include <span>

#include "bench/FrameSetTiming.h"
#include "model/FrameEncoder.h"
#include "ui/DeviceContextPixels.h"

using namespace quenfrel;

namespace {

constexpr int kPasses = 9;

struct LoadedFrame {
    HBITMAP bitmap = nullptr;
    FrameInfo frame;
};

// True when the window's reader gives every colour the core decodes from the file.
bool ReadsTheDecodedColours(HWND window, const LoadedFrame& loaded, const picture::Image& image) {
    DeviceContextBitmaps bitmaps(window);
    std::string error;
    auto reader = bitmaps.Open(loaded.frame, error);
    if (!reader) return false;
    bench::ImageReader decoded(image);
    for (int y = 0; y < image.height; ++y) {
        const auto row = reader->Row(y), expected = decoded.Row(y);
        if (!std::equal(expected.begin(), expected.end(), row.begin())) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: quenfrel_window_bench FILE.bmp...\n");
        return 2;
    }
    const std::span<char* const> paths(argv + 1, static_cast<std::size_t>(argc - 1));
    std::vector<picture::Image> images;
    if (!bench::DecodeAll(paths, images)) return 1;
    const std::int64_t pixels = bench::PixelCount(images);

    std::vector<LoadedFrame> loaded(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        loaded[i].bitmap = static_cast<HBITMAP>(
            ::LoadImageA(nullptr, paths[i], IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
        if (!loaded[i].bitmap) {
            std::fprintf(stderr, "%s: LoadImageA could not load it\n", paths[i]);
            return 1;
        }
        FrameInfo& frame = loaded[i].frame;
        frame.hBitmap = loaded[i].bitmap;
        frame.width = static_cast<std::int16_t>(images[i].width);
        frame.height = static_cast<std::int16_t>(images[i].height);
        SetDefaultCenter(frame);
    }
    HWND window =
        ::CreateWindowExA(0, "STATIC", "Quenfrel", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320, 320,
                          nullptr, nullptr, ::GetModuleHandleA(nullptr), nullptr);
    if (!window) {
        std::fprintf(stderr, "no window could be made (is there a display?)\n");
        return 1;
    }

    std::size_t differing = 0;
    for (std::size_t i = 0; i < loaded.size(); ++i)
        if (!ReadsTheDecodedColours(window, loaded[i], images[i])) ++differing;
    std::printf("%zu frames, %lld pixels; the window reads the colours the core decodes: %s\n",
                images.size(), static_cast<long long>(pixels),
                differing == 0 ? "in every frame" : "NOT in every frame");

    bench::NullReporter reporter;
    // What the main window does for each frame of an animation it writes.
    const double windowEncode = bench::MedianNsPerPixel(kPasses, pixels, [&] {
        for (LoadedFrame& each : loaded) {
            Palette palette{};
            DeviceContextBitmaps bitmaps(window);
            EncodeFrame(each.frame, palette, bitmaps, reporter);
        }
    });
    const double reader = bench::MedianNsPerPixel(kPasses, pixels, [&] {
        for (LoadedFrame& each : loaded) {
            DeviceContextBitmaps bitmaps(window);
            std::string error;
            bitmaps.Open(each.frame, error);
        }
    });
    const double contexts = bench::MedianNsPerPixel(kPasses, pixels, [&] {
        for (LoadedFrame& each : loaded) {
            HDC windowDc = ::GetDC(window);
            HDC memory = ::CreateCompatibleDC(windowDc);
            HGDIOBJ previous = ::SelectObject(memory, each.bitmap);
            ::SelectObject(memory, previous);
            ::DeleteDC(memory);
            ::ReleaseDC(window, windowDc);
        }
    });
    std::vector<std::uint32_t> buffer;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    const double dibits = bench::MedianNsPerPixel(kPasses, pixels, [&] {
        for (LoadedFrame& each : loaded) {
            buffer.resize(static_cast<std::size_t>(each.frame.width) *
                          static_cast<std::size_t>(each.frame.height));
            BITMAPINFO request{};
            request.bmiHeader.biSize = sizeof request.bmiHeader;
            request.bmiHeader.biWidth = each.frame.width;
            request.bmiHeader.biHeight = -each.frame.height;
            request.bmiHeader.biPlanes = 1;
            request.bmiHeader.biBitCount = 32;
            request.bmiHeader.biCompression = BI_RGB;
            ::GetDIBits(memory, each.bitmap, 0, static_cast<UINT>(each.frame.height), buffer.data(),
                        &request, DIB_RGB_COLORS);
        }
    });
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    const double core = bench::MedianNsPerPixel(kPasses, pixels, [&] {
        for (std::size_t i = 0; i < images.size(); ++i) {
            Palette palette{};
            bench::ImageReader pixelsOf(images[i]);
            EncodeFramePixels(loaded[i].frame, palette, pixelsOf, reporter);
        }
    });

    bench::PrintFigure("window EncodeFrame", windowEncode);
    bench::PrintFigure("  reader alone (contexts, read)", reader);
    bench::PrintFigure("  device contexts alone", contexts);
    bench::PrintFigure("  GetDIBits alone", dibits);
    bench::PrintFigure("core EncodeFramePixels, here", core);
    std::printf("window / core here: %.2f\n", windowEncode / core);

    ::DestroyWindow(window);
    for (const LoadedFrame& each : loaded) ::DeleteObject(each.bitmap);
    return differing == 0 ? 0 : 1;
}
