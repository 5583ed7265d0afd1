// Every input a fuzzer once found failing, kept in fuzz/regressions/TARGET/, goes
// through the same check as in the fuzz target.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/FuzzChecks.h"
#include "fuzz/ManifestCheck.h"

namespace quenfrel::fuzz {
namespace {

// Reads in binary so that no byte is translated; a file that cannot be opened gives an empty
// vector.
std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A check returns an empty string when the input passes and a description otherwise. EXPECT lets
// the remaining files run after a failure, and the trace names the file.
void ReplayAll(const char* target, std::string (*check)(std::span<const std::uint8_t>)) {
    const std::filesystem::path folder = std::filesystem::path(QUENFREL_FUZZ_REGRESSIONS) / target;
    // Returns from this function only, so a test should do nothing after calling it.
    if (!std::filesystem::exists(folder)) GTEST_SKIP() << "no failing input kept for " << target;
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().filename().string());
        const std::vector<std::uint8_t> bytes = ReadAll(entry.path());
        EXPECT_EQ(check(bytes), "");
        ++replayed;
    }
    ::testing::Test::RecordProperty("replayed", replayed);
}

TEST(FuzzRegressions, BmpDecoder) {
    ReplayAll("bmp", CheckBmpDecoding);
}
TEST(FuzzRegressions, FrameLoader) {
    // Replays the same folder as BmpDecoder, through a different check.
    ReplayAll("bmp", CheckFrameDecoding);
}
TEST(FuzzRegressions, PatchReader) {
    ReplayAll("patch", CheckPatchReading);
}
TEST(FuzzRegressions, ManifestParser) {
    // Captures nothing, as it must convert to the plain function pointer that ReplayAll takes. The
    // text is a view of the bytes, not a copy.
    ReplayAll("manifest", [](std::span<const std::uint8_t> bytes) {
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return CheckManifestParsing(text, QUENFREL_SAMPLE_DIR);
    });
}

}  // namespace
}  // namespace quenfrel::fuzz
