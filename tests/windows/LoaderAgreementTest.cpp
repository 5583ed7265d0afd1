// The window and the command line read the same pixels from every ".bmp" file
// the window loads: the platform's loader through the window's pixel reader
// against the command line's decoder, over the conformance suite's good and
// questionable files and a few sparse RLE files. Where they part, the
// departures table of the BMP tests says why.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "picture/BmpDecoder.h"
#include "tests/support/BmpDepartures.h"
#include "tests/support/BmpFixture.h"
#include "tests/support/BmpWriter.h"
#include "tests/support/FrameFileLoading.h"
#include "tests/support/TempFolder.h"
#include "ui/DeviceContextPixels.h"

namespace {

namespace fs = std::filesystem;
using quenfrel::test::BmpLayout;

const fs::path kSuite = fs::path(QUENFREL_TEST_DATA_DIR) / "bmpsuite";

struct Loaded {
    bool ok = false;
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
};

// The file as the window loads and reads it.
Loaded LoadInWindow(const std::string& path) {
    Loaded loaded;
    auto* bitmap = static_cast<HBITMAP>(
        ::LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    if (!bitmap) return loaded;
    BITMAP info{};
    ::GetObjectA(bitmap, sizeof info, &info);
    quenfrel::FrameInfo frame;
    frame.hBitmap = bitmap;
    frame.width = static_cast<std::int16_t>(info.bmWidth);
    frame.height = static_cast<std::int16_t>(info.bmHeight);
    DeviceContextBitmaps bitmaps(nullptr);
    std::string error;
    {
        auto reader = bitmaps.Open(frame, error);
        if (reader) {
            loaded.ok = true;
            loaded.width = info.bmWidth;
            loaded.height = info.bmHeight;
            for (int y = 0; y < info.bmHeight; ++y) {
                const auto row = reader->Row(y);
                loaded.pixels.insert(loaded.pixels.end(), row.begin(), row.begin() + info.bmWidth);
            }
        }
    }
    ::DeleteObject(bitmap);
    return loaded;
}

void ExpectSamePixels(const std::string& path) {
    const Loaded window = LoadInWindow(path);
    ASSERT_TRUE(window.ok) << "the window does not load it";
    const quenfrel::picture::DecodeResult read = quenfrel::picture::LoadBmpFile(path);
    ASSERT_TRUE(read.ok()) << read.problem->reason;
    ASSERT_EQ(read.image.width, window.width);
    ASSERT_EQ(read.image.height, window.height);
    std::size_t differ = 0, first = 0;
    for (std::size_t i = 0; i < window.pixels.size(); ++i)
        if (window.pixels[i] != read.image.pixels[i] && differ++ == 0) first = i;
    EXPECT_EQ(differ, 0u) << "first at (" << first % window.width << ", " << first / window.width
                          << "): window " << std::hex << window.pixels[first] << ", command line "
                          << read.image.pixels[first];
}

TEST(LoaderAgreement, TheSuitesGoodAndQuestionableFilesReadAlike) {
    std::size_t compared = 0;
    for (const char* set : {"g", "q"}) {
        std::ifstream loads(kSuite / "reference" / set / "loads.tsv");
        std::string line;
        while (std::getline(loads, line)) {
            std::istringstream fields(line);
            std::string name, verdict;
            fields >> name >> verdict;
            const std::string file = std::string(set) + "/" + name;
            if (name.empty() || verdict != "ok" || quenfrel::test::FindDeparture(file)) continue;
            SCOPED_TRACE(file);
            ExpectSamePixels((kSuite / set / name).string());
            ++compared;
        }
    }
    EXPECT_GT(compared, 50u);
}

// RLE files that place a few runs in a large picture by delta escapes, as a
// sprite cut out of a big canvas is stored.
TEST(LoaderAgreement, SparseRleFilesReadAlike) {
    quenfrel::test::TempFolder folder;
    const auto jump = [](std::vector<std::uint8_t>& stream, int dx, int dy) {
        while (dx > 0 || dy > 0) {
            const int x = dx < 255 ? dx : 255, y = dy < 255 ? dy : 255;
            stream.insert(stream.end(),
                          {0, 2, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y)});
            dx -= x;
            dy -= y;
        }
    };
    struct Sparse {
        const char* name;
        int width, height;
        std::uint16_t bits;
        std::vector<std::uint8_t> stream;
    };
    std::vector<Sparse> files;
    {  // 1024 x 1024, one short run near the middle: a few hundred bytes
        Sparse s{"middle8.bmp", 1024, 1024, 8, {}};
        jump(s.stream, 500, 500);
        s.stream.insert(s.stream.end(), {24, 1, 0, 3, 2, 3, 1, 0, 0, 1});
        files.push_back(std::move(s));
    }
    {  // RLE4 runs in far corners, rows ended and jumped over
        Sparse s{"corners4.bmp", 2000, 1500, 4, {}};
        s.stream.insert(s.stream.end(), {7, 0x12, 0, 0});
        jump(s.stream, 1990, 1200);
        s.stream.insert(s.stream.end(), {9, 0x31, 0, 0});
        jump(s.stream, 0, 290);
        jump(s.stream, 1000, 0);
        s.stream.insert(s.stream.end(), {0, 5, 0x12, 0x31, 0x20, 0, 0, 1});
        files.push_back(std::move(s));
    }
    {  // RLE8 runs past the rows' ends and a delta past the last row
        Sparse s{"edges8.bmp", 300, 200, 8, {}};
        jump(s.stream, 250, 10);
        s.stream.insert(s.stream.end(), {200, 2, 0, 0});
        jump(s.stream, 100, 100);
        s.stream.insert(s.stream.end(), {0, 3, 1, 2, 3, 0});
        jump(s.stream, 10, 250);
        s.stream.insert(s.stream.end(), {5, 1, 0, 1});
        files.push_back(std::move(s));
    }
    for (const Sparse& s : files) {
        SCOPED_TRACE(s.name);
        BmpLayout layout;
        layout.width = s.width;
        layout.height = s.height;
        layout.bitCount = s.bits;
        layout.compression = s.bits == 8 ? 1 : 2;
        layout.palette = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000};
        layout.coloursUsed = 4;
        layout.pixels = s.stream;
        const std::string path = folder / s.name;
        quenfrel::test::WriteFile(path, quenfrel::test::MakeBmp(layout));
        ExpectSamePixels(path);
    }
}

}  // namespace
