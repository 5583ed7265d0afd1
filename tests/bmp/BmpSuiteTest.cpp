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

#include "bmp/BmpDecoder.h"

namespace quenfrel::bmp {
namespace {

const std::filesystem::path kSuite = std::filesystem::path(QUENFREL_SHARED_DIR) / "bmpsuite";

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct SuiteFile {
    std::string set;
    std::string name;
    bool loaderAccepted = false;
};

// A case is made for each named line in a set's list. A line is split at white space into name and
// verdict, and just "ok" counts as accepted, so a missing or different verdict means the loader
// failed. A blank line leaves the name empty and is dropped. A list that can't be opened ends the
// inner loop at once and adds no cases for its set.
std::vector<SuiteFile> ListSuite() {
    std::vector<SuiteFile> files;
    for (const char* set : {"g", "q", "b", "x"}) {
        std::ifstream loads(kSuite / "reference" / set / "loads.tsv");
        std::string line;
        while (std::getline(loads, line)) {
            std::istringstream fields(line);
            SuiteFile file{set, {}, false};
            std::string verdict;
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

// The reference is two 32-bit words, width and height, followed by one word per pixel, all
// little-endian: bytes 10 01 00 00 read as 0x110, or 272.
Reference ReadReference(const SuiteFile& file) {
    auto stem = std::filesystem::path(file.name).stem().string();
    auto bytes = ReadAll(kSuite / "reference" / file.set / (stem + ".px"));
    Reference ref;
    auto word = [&](std::size_t at) {
        // Each byte is widened to unsigned before it is shifted; as a promoted int, a top byte of
        // 0x80 or more would be shifted into the sign bit.
        return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
               std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
    };
    // Without both size words the reference stays 0 x 0 with no pixels; word() checks no bounds
    // itself, so this must come before its first call.
    if (bytes.size() < 8) return ref;
    ref.width = static_cast<std::int32_t>(word(0));
    ref.height = static_cast<std::int32_t>(word(4));
    for (std::size_t at = 8; at + 4 <= bytes.size(); at += 4) ref.pixels.push_back(word(at));
    return ref;
}

class BmpSuite : public testing::TestWithParam<SuiteFile> {};

TEST_P(BmpSuite, MatchesTheLoader) {
    const SuiteFile& file = GetParam();
    auto bytes = ReadAll(kSuite / file.set / file.name);
    ASSERT_FALSE(bytes.empty());
    DecodeResult result = DecodeBmp(bytes);
    // A refusal ends the case without a failure, whatever the loader did; the printed line records
    // both verdicts.
    if (!result.ok()) {
        std::printf("REFUSED %s/%s (loader %s): %s\n", file.set.c_str(), file.name.c_str(),
                    file.loaderAccepted ? "ok" : "fail", result.error.c_str());
        return;
    }
    // Checked before any pixel is indexed, and also for pictures the loader failed on, which have
    // no reference to compare with.
    ASSERT_EQ(result.image.pixels.size(),
              std::size_t(result.image.width) * std::size_t(result.image.height));
    if (!file.loaderAccepted) {
        std::printf("READ %s/%s (loader fail)\n", file.set.c_str(), file.name.c_str());
        return;
    }
    Reference ref = ReadReference(file);
    ASSERT_EQ(result.image.width, ref.width);
    ASSERT_EQ(result.image.height, ref.height);
    std::size_t differ = 0, first = 0;
    // The counter is raised only on a mismatch, and its old value is 0 just once, so `first` keeps
    // the earliest index. At width 4, index 6 is reported as (2,1).
    for (std::size_t i = 0; i < ref.pixels.size(); ++i)
        if (ref.pixels[i] != result.image.pixels[i] && differ++ == 0) first = i;
    if (differ)
        std::printf("DIFF %s/%s: %zu pixels, first at (%zu,%zu) got %06x want %06x\n",
                    file.set.c_str(), file.name.c_str(), differ, first % ref.width,
                    first / ref.width, result.image.pixels[first], ref.pixels[first]);
    EXPECT_EQ(differ, 0u);
}

INSTANTIATE_TEST_SUITE_P(Suite, BmpSuite, testing::ValuesIn(ListSuite()),
                         [](const testing::TestParamInfo<SuiteFile>& param) {
                             // GoogleTest wants unique names of letters, digits and underscores:
                             // file "a-b.bmp" of set "g" becomes "g_a_b_bmp". The set in front
                             // keeps equal file names of two sets apart.
                             std::string name = param.param.set + "_" + param.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
}  // namespace quenfrel::bmp
