// The decoder against the BMP conformance suite: what the platform's loader
// returned for each file (reference/<set>/loads.tsv and <name>.px).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "model/Colour.h"
#include "picture/BmpDecoder.h"
#include "tests/support/BmpDepartures.h"
#include "tests/support/FrameFileLoading.h"

namespace quenfrel::picture {
namespace {

using test::Departure;
using test::Expect;
using test::FindDeparture;

// The pictures lie under <set>/<name>, and what the loader made of them under reference/<set>/.
const std::filesystem::path kSuite = std::filesystem::path(QUENFREL_TEST_DATA_DIR) / "bmpsuite";

// A file that cannot be opened gives an empty vector, not an error, so ReadReference checks the
// size before it reads any word.
std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct SuiteFile {
    std::string set;
    std::string name;
    bool loaderAccepted = false;
};

// A missing loads.tsv simply adds no entries here. CoversEveryFile notices that, because it
// compares the length of this list with the files on disk.
std::vector<SuiteFile> ListSuite() {
    std::vector<SuiteFile> files;
    for (const char* set : {"g", "q", "b", "x"}) {
        std::ifstream loads(kSuite / "reference" / set / "loads.tsv");
        std::string line;
        while (std::getline(loads, line)) {
            std::istringstream fields(line);
            SuiteFile file{set, {}, false};
            std::string verdict;
            // Fields are split at white space. A blank line leaves the name empty and is dropped
            // below, and a verdict other than "ok" counts as not accepted.
            fields >> file.name >> verdict;
            file.loaderAccepted = verdict == "ok";
            if (!file.name.empty()) files.push_back(file);
        }
    }
    return files;
}

struct Reference {
    std::int32_t width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
};

// A reference is two little-endian 32-bit words, width and height, then one word per pixel. A
// missing or too short file gives 0 x 0 with no pixels, which then fails the size assertions in
// the test.
Reference ReadReference(const SuiteFile& file) {
    auto stem = std::filesystem::path(file.name).stem().string();
    auto bytes = ReadAll(kSuite / "reference" / file.set / (stem + ".px"));
    Reference ref;
    // Reads four bytes without a bounds check of its own, so both the header test and the loop
    // condition below have to come before a call.
    auto word = [&](std::size_t at) {
        return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
               std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
    };
    if (bytes.size() < 8) return ref;
    ref.width = static_cast<std::int32_t>(word(0));
    ref.height = static_cast<std::int32_t>(word(4));
    for (std::size_t at = 8; at + 4 <= bytes.size(); at += 4) ref.pixels.push_back(word(at));
    return ref;
}

class BmpSuite : public testing::TestWithParam<SuiteFile> {};

TEST_P(BmpSuite, ReadsAsTheLoaderDoes) {
    const SuiteFile& file = GetParam();
    DecodeResult result = LoadBmpFile(kSuite / file.set / file.name);

    // A listed departure, looked up as "set/name", overrides the loader's verdict in either
    // direction.
    const Departure* departure = FindDeparture(file.set + "/" + file.name);
    Expect expect = departure             ? departure->expect
                    : file.loaderAccepted ? Expect::kSameAs
                                          : Expect::kRefused;
    // A refusal must come from the decoder: a missing file would also fail to load, so that reason
    // is ruled out explicitly.
    if (expect == Expect::kRefused) {
        EXPECT_FALSE(result.ok()) << "read a file expected to be refused";
        EXPECT_NE(ReasonOf(result), "the file cannot be opened");
        EXPECT_TRUE(result.image.pixels.empty());
        return;
    }
    ASSERT_TRUE(result.ok()) << result.problem->reason;
    ASSERT_EQ(result.image.pixels.size(),
              std::size_t(result.image.width) * std::size_t(result.image.height));
    // Here only success and a pixel count that fits the dimensions are required. There is no
    // reference to compare with, so the windowed read is skipped too.
    if (expect == Expect::kRead) return;

    SuiteFile like = file;
    // The reference may belong to another file, written as "q/name.bmp": character 0 is the set
    // and the name starts at 2, which holds only while set names are one letter long.
    if (departure) {
        std::string sameAs = departure->sameAs;
        like.set = sameAs.substr(0, 1);
        like.name = sameAs.substr(2);
    }
    Reference ref = ReadReference(like);
    ASSERT_EQ(result.image.width, ref.width);
    ASSERT_EQ(result.image.height, ref.height);
    // Has to stop the test on failure, since the loop below uses one index for both arrays.
    ASSERT_EQ(result.image.pixels.size(), ref.pixels.size());
    std::size_t differ = 0, first = 0;
    for (std::size_t i = 0; i < ref.pixels.size(); ++i)
        if (ref.pixels[i] != result.image.pixels[i] && differ++ == 0) first = i;
    EXPECT_EQ(differ, 0u) << "first at (" << first % ref.width << ", " << first / ref.width
                          << "): got " << std::hex << result.image.pixels[first] << ", want "
                          << ref.pixels[first];

    // Read from the file front to back as the command line reads a frame,
    // keeping the middle of the picture: the same pixels there, and the opaque
    // ones around it counted.
    const std::filesystem::path path = kSuite / file.set / file.name;
    std::FILE* opened = std::fopen(path.string().c_str(), "rb");
    ASSERT_NE(opened, nullptr);
    FileSource source(opened, std::filesystem::file_size(path));
    // For a 127 x 64 picture this is columns 31 to 94 and rows 21 to 52. A 1 x 1 picture gives the
    // whole pixel, so the window is never empty.
    const PixelWindow middle{ref.width / 4, ref.height / 3, (ref.width + 1) / 2,
                             (ref.height + 1) / 2};
    const WindowResult windowed =
        DecodeBmpWindow(source, [&](std::int32_t, std::int32_t) { return middle; });
    // Closed before the assertion, which would otherwise return with the file still open.
    std::fclose(opened);
    ASSERT_TRUE(windowed.ok()) << windowed.problem->reason;
    // Both expectations come from the reference pixels, row by row from the top, the order in
    // which the held pixels are compared.
    std::vector<std::uint32_t> inside;
    std::uint64_t opaqueOutside = 0;
    for (std::int32_t y = 0; y < ref.height; ++y)
        for (std::int32_t x = 0; x < ref.width; ++x) {
            const std::uint32_t colour = ref.pixels[std::size_t(y) * ref.width + x];
            if (x >= middle.left && x < middle.left + middle.width && y >= middle.top &&
                y < middle.top + middle.height)
                inside.push_back(colour);
            else
                opaqueOutside += IsTransparent(ColourToRgb555(colour)) ? 0 : 1;
        }
    EXPECT_EQ(windowed.picture.held.pixels, inside);
    EXPECT_EQ(windowed.picture.opaqueOutside, opaqueOutside);
}

// Every file of the suite has its line in the loader's list, so none is skipped.
TEST(BmpSuiteList, CoversEveryFile) {
    std::size_t files = 0;
    for (const char* set : {"g", "q", "b", "x"})
        for (const auto& entry : std::filesystem::directory_iterator(kSuite / set))
            files += entry.path().extension() == ".bmp";
    // Without this, an empty suite folder and an empty list would agree.
    EXPECT_GT(files, 0u);
    EXPECT_EQ(ListSuite().size(), files);
}

// GoogleTest accepts only letters, digits and underscores in these names, so "g" and "a-b.bmp"
// become "g_a_b_bmp". The set in front keeps equal file names of two sets apart.
INSTANTIATE_TEST_SUITE_P(Suite, BmpSuite, testing::ValuesIn(ListSuite()),
                         [](const testing::TestParamInfo<SuiteFile>& param) {
                             std::string name = param.param.set + "_" + param.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
}  // namespace quenfrel::picture
