// The conformance images through `quenfrel build` and back through the reader:
// every opaque pixel at its place with its colour truncated to RGB555, every
// other pixel transparent.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <utility>

#include "cli/commands/BuildCommand.h"
#include "model/Colour.h"
#include "patch/PatchReader.h"
#include "picture/BmpDecoder.h"
#include "tests/cli/commands/PatchFolder.h"
#include "tests/support/FrameFileLoading.h"
#include "tests/support/PixelMaps.h"

namespace quenfrel::cli {
namespace {

using namespace test;
namespace fs = std::filesystem;

struct SuiteImage {
    std::string path;
    picture::Image image;
};

// The images of the suite's good set that the decoder reads and whose opaque
// colours fit one palette; the others can't come back colour for colour.
std::vector<SuiteImage> PaletteSizedImages(std::size_t& skipped) {
    std::vector<SuiteImage> images;
    std::vector<fs::path> paths;
    for (const auto& entry :
         fs::directory_iterator(fs::path(QUENFREL_TEST_DATA_DIR) / "bmpsuite" / "g"))
        if (entry.path().extension() == ".bmp") paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    for (const fs::path& path : paths) {
        picture::DecodeResult decoded = picture::LoadBmpFile(path);
        if (!decoded.ok()) {
            ++skipped;
            continue;
        }
        std::set<std::uint16_t> colours;
        for (std::uint32_t pixel : decoded.image.pixels) {
            const std::uint16_t rgb555 = ColourToRgb555(pixel);
            if (!IsTransparent(rgb555)) colours.insert(rgb555);
        }
        if (colours.size() > kPaletteSize) {
            ++skipped;
            continue;
        }
        images.push_back({path.string(), std::move(decoded.image)});
    }
    return images;
}

using RoundTrip = PatchFolder;

TEST_F(RoundTrip, ConformanceImagesComeBackPixelForPixel) {
    std::size_t skipped = 0;
    const std::vector<SuiteImage> images = PaletteSizedImages(skipped);
    ASSERT_GE(images.size(), 15u) << skipped << " skipped";

    // One animation per image, each image a frame with its default center.
    std::vector<std::string> args{"-o", Path("suite.uop")};
    for (std::size_t i = 0; i < images.size(); ++i) {
        args.push_back("--anim");
        args.push_back("image:" + std::to_string(i));
        args.push_back(images[i].path);
    }
    const CommandOutcome build = RunCommand(RunBuild, args);
    ASSERT_EQ(build.status, 0) << build.err;

    const PatchContents contents = ReadPatch(ReadBytes(Path("suite.uop")));
    ASSERT_TRUE(contents.valid()) << contents.problem->reason;
    EXPECT_TRUE(contents.warnings.empty());
    ASSERT_EQ(contents.entries.size(), images.size());

    for (std::size_t i = 0; i < images.size(); ++i) {
        const picture::Image& image = images[i].image;
        const PatchEntry& entry = contents.entries[i];
        EXPECT_EQ(entry.blockNumber, static_cast<std::int32_t>(i));
        ASSERT_EQ(entry.frames.size(), 1u);
        const PatchFrame& frame = entry.frames[0];
        EXPECT_EQ(frame.width, image.width);
        EXPECT_EQ(frame.height, image.height);

        const PixelMap expected = ExpectedPixels(image.width, image.height, image.pixels);
        const PixelMap read = ReadBackPixels(frame, entry.palette);
        EXPECT_EQ(read, expected) << images[i].path;
    }
}

}  // namespace
}  // namespace quenfrel::cli
