// The decoded picture read through the encoder's pixel seam.
#include <gtest/gtest.h>

#include "model/FrameEncoder.h"
#include "model/RunHeader.h"
#include "picture/BmpPixelReader.h"
#include "tests/support/BmpFixture.h"
#include "tests/support/TestPixels.h"

namespace quenfrel::picture {
namespace {

TEST(BmpPixelReader, ServesTheEncoderTheDecodedRows) {
    test::BmpLayout layout;  // 3 x 2, bottom-up: bottom row white, red, white; top row white
    layout.width = 3;
    layout.height = 2;
    layout.pixels = {0xFF, 0xFF, 0xFF, 0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0,
                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0};
    DecodeResult decoded = DecodeBmp(test::MakeBmp(layout));
    ASSERT_TRUE(decoded.ok()) << decoded.problem->reason;
    BmpPixelReader reader(decoded.image);

    auto top = reader.Row(0);
    EXPECT_EQ(std::vector<std::uint32_t>(top.begin(), top.end()),
              (std::vector<std::uint32_t>{test::W, test::W, test::W}));
    auto bottom = reader.Row(1);
    EXPECT_EQ(std::vector<std::uint32_t>(bottom.begin(), bottom.end()),
              (std::vector<std::uint32_t>{test::W, test::R, test::W}));
    EXPECT_EQ(reader.Row(2).size(), 3u);  // outside: a black row, not out of bounds
    EXPECT_EQ(reader.Row(-1)[0], test::K);

    FrameInfo frame;
    frame.width = 3;
    frame.height = 2;
    SetDefaultCenter(frame);
    Palette palette{};
    test::ListReporter reporter;
    EncodeFramePixels(frame, palette, reader, reporter);
    // One run, and the terminator after it (RunsOf checks it).
    const std::vector<test::RunRecord> runs = test::RunsOf(frame);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(RunLength(runs[0].header), 1);
    EXPECT_EQ(RunXOffset(runs[0].header), 0);
}

}  // namespace
}  // namespace quenfrel::picture
