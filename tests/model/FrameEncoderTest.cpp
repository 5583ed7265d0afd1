#include <gtest/gtest.h>

#include "model/FrameEncoder.h"
#include "model/Messages.h"
#include "model/RunHeader.h"
#include "tests/support/TestPixels.h"

namespace quenfrel {
namespace {

using namespace test;

struct Encoded {
    std::vector<RunRecord> runs;
    ListReporter reporter;
};

Encoded Encode(FrameInfo& frame, Palette& palette) {
    Encoded result;
    PictureAccess access;
    EncodeFrame(frame, palette, access, result.reporter);
    result.runs = RunsOf(frame);
    return result;
}

TEST(EncodeFrame, WorkedExampleGivesTheDocumentedRunsPaletteAndSize) {
    Picture picture(4, {W, R, R, K,  //
                        B, W, G, G});
    FrameInfo frame = FrameOf(picture);
    ASSERT_EQ(frame.centerX, 2);
    ASSERT_EQ(frame.centerY, -1);
    Palette palette{};
    Encoded out = Encode(frame, palette);
    EXPECT_EQ(out.runs, (std::vector<RunRecord>{
                            {0xFFFFF002, {0, 0}}, {0xFF800001, {1}}, {0x00000002, {2, 2}}}));
    EXPECT_EQ(palette[0], 0x7C00);
    EXPECT_EQ(palette[1], 0x001F);
    EXPECT_EQ(palette[2], 0x03E0);
    EXPECT_EQ(std::count(palette.begin(), palette.end(), 0), 253);
    EXPECT_EQ(EncodedFrameSize(frame), 29);
    EXPECT_TRUE(out.reporter.messages.empty());
}

TEST(EncodeFrame, FramesWithNothingOpaqueGiveTheTerminatorAlone) {
    Picture blank(5, 3, W);
    blank.at(1, 1) = 0xF8F8F8;  // near white
    blank.at(2, 1) = 0x070707;  // near black
    blank.at(3, 1) = K;
    Picture empty(0, 0);
    Picture red(3, 3, R);
    FrameInfo frames[] = {FrameOf(blank), FrameOf(empty), FrameOf(red), FrameOf(red)};
    frames[2].width = -3;  // sizes of 0 or less visit no pixel
    frames[3].height = 0;
    for (FrameInfo& frame : frames) {
        Palette palette{};
        Encoded out = Encode(frame, palette);
        ASSERT_TRUE(frame.runs.Encoded());
        EXPECT_TRUE(out.runs.empty());
        EXPECT_EQ(EncodedFrameSize(frame), 12);
        EXPECT_EQ(palette, Palette{});
    }
}

TEST(EncodeFrame, RunsEndAtTransparentPixelsAndAtEveryRowEnd) {
    // Row 0 ends opaque and row 1 starts opaque: two runs, not one. Near-white
    // and near-black pixels split runs like white and black.
    Picture picture(5, {W, R, R, R, R,  //
                        G, 0xF8F8F8, G, 0x070707, B});
    FrameInfo frame = FrameOf(picture);  // center (2, -1)
    Palette palette{};
    Encoded out = Encode(frame, palette);
    EXPECT_EQ(out.runs, (std::vector<RunRecord>{{PackRunHeader(-1, -1, 4), {0, 0, 0, 0}},
                                                {PackRunHeader(-2, 0, 1), {1}},
                                                {PackRunHeader(0, 0, 1), {1}},
                                                {PackRunHeader(2, 0, 1), {2}}}));
}

TEST(EncodeFrame, OffsetFieldsHoldTenBitTwosComplement) {
    EXPECT_EQ(PackRunHeader(-1, 0, 1) >> 22, 0x3FFu);
    EXPECT_EQ((PackRunHeader(0, -512, 1) >> 12) & 0x3FF, 0x200u);
    EXPECT_EQ(PackRunHeader(511, 0, 1) >> 22, 0x1FFu);
    // A picture whose reachable corners sit at -512 and 511 from the center.
    Picture picture(1024, 3, W);
    picture.at(0, 0) = R;
    picture.at(1023, 2) = G;
    FrameInfo frame = FrameOf(picture);
    frame.centerX = 512;
    frame.centerY = -3;  // row 0 has y offset 0
    Palette palette{};
    Encoded out = Encode(frame, palette);
    ASSERT_EQ(out.runs.size(), 2u);
    EXPECT_EQ(RunXOffset(out.runs[0].header), -512);
    EXPECT_EQ(RunXOffset(out.runs[1].header), 511);
    EXPECT_EQ(RunYOffset(out.runs[1].header), 2);
    EXPECT_TRUE(out.reporter.messages.empty());
}

TEST(EncodeFrame, ReEncodingFollowsTheCenterAndKeepsKnownColours) {
    Picture picture(3, {R, W, G,  //
                        W, B, W});
    FrameInfo frame = FrameOf(picture);
    Palette palette{};
    const std::vector<RunRecord> first = Encode(frame, palette).runs;
    palette.fill(0);
    EXPECT_EQ(Encode(frame, palette).runs, first);

    frame.centerX = static_cast<std::int16_t>(frame.centerX + 1);
    frame.centerY = static_cast<std::int16_t>(frame.centerY + 1);
    palette.fill(0);
    const std::vector<RunRecord> moved = Encode(frame, palette).runs;
    ASSERT_EQ(moved.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(RunXOffset(moved[i].header), RunXOffset(first[i].header) - 1);
        EXPECT_EQ(RunYOffset(moved[i].header), RunYOffset(first[i].header) - 1);
        EXPECT_EQ(moved[i].pixels, first[i].pixels);
    }

    // A palette holding colours of earlier frames keeps their indices.
    Palette shared{};
    shared[0] = 0x03E0;  // green
    Encoded again = Encode(frame, shared);
    EXPECT_EQ(again.runs[0].pixels, std::vector<std::uint8_t>{1});  // red is new: slot 1
    EXPECT_EQ(again.runs[1].pixels, std::vector<std::uint8_t>{0});  // green stays 0
    EXPECT_EQ(shared[2], 0x001F);
}

TEST(EncodeFrame, PixelsBeyondTheHeadersReachAreLeftOutWithOneReport) {
    // 1100 opaque columns centred at 0: columns past offset 511 are unreachable,
    // and rows above offset -512 too.
    Picture picture(1100, 520, R);
    FrameInfo frame = FrameOf(picture);
    frame.centerX = 0;
    frame.centerY = 0;  // row y has offset y - 520: rows 0..7 lie above -512
    Palette palette{};
    Encoded out = Encode(frame, palette);
    EXPECT_EQ(out.reporter.messages, std::vector<std::string>{kMsgFrameOutOfReach});
    ASSERT_EQ(out.runs.size(), 520u - 8u);
    for (const RunRecord& run : out.runs) {
        EXPECT_EQ(RunXOffset(run.header), 0);
        EXPECT_EQ(RunLength(run.header), 512);
        EXPECT_NE(run.header, kRunListEnd);
    }
    EXPECT_EQ(RunYOffset(out.runs.front().header), -512);

    // The widest run any frame can hold is 1024 pixels.
    Picture wide(5000, 1, G);
    FrameInfo wideFrame = FrameOf(wide);  // center 2500
    Encoded wideOut = Encode(wideFrame, palette);
    ASSERT_EQ(wideOut.runs.size(), 1u);
    EXPECT_EQ(RunLength(wideOut.runs[0].header), 1024);
    EXPECT_EQ(wideOut.runs[0].pixels.size(), 1024u);
    EXPECT_EQ(wideOut.reporter.messages.size(), 1u);
}

TEST(EncodeFrame, TheTerminatorsHeaderIsNeverARun) {
    // A 4095-pixel run at x offset 511, y offset -9 would pack to 0x7FFF7FFF;
    // such a run reaches past 511 and is cut to what the header can place.
    Picture picture(5000, 9, W);
    for (int x = 1000; x < 5000; ++x) picture.at(x, 0) = R;
    FrameInfo frame = FrameOf(picture);
    frame.centerX = 489;  // column 1000 has x offset 511
    frame.centerY = 0;    // row 0 has y offset -9
    Palette palette{};
    Encoded out = Encode(frame, palette);
    ASSERT_EQ(out.runs.size(), 1u);
    EXPECT_EQ(out.runs[0].header, PackRunHeader(511, -9, 1));
    EXPECT_EQ(out.reporter.messages.size(), 1u);
}

TEST(EncodeFrame, AFrameThatCantBeOpenedIsReportedAndLeftEmpty) {
    Picture picture(2, 1, R);
    FrameInfo frame = FrameOf(picture);
    Palette palette{};
    Encode(frame, palette);
    ASSERT_EQ(RunsOf(frame).size(), 1u);

    frame.hBitmap = nullptr;
    Palette kept{};
    kept[0] = 0x1234;
    Encoded out = Encode(frame, kept);
    EXPECT_EQ(out.reporter.messages, std::vector<std::string>{kMsgNoPicture});
    EXPECT_TRUE(out.runs.empty());  // the earlier list, with its old indices, is gone
    EXPECT_EQ(EncodedFrameSize(frame), 12);
    EXPECT_EQ(kept[0], 0x1234);
    EXPECT_EQ(kept[1], 0);
}

std::uint32_t ColourOf555(std::uint32_t c) {
    return (c >> 10 & 0x1F) << 3 | (c >> 5 & 0x1F) << 11 | (c & 0x1F) << 19;
}

TEST(EncodeFrame, MoreThan256ColoursMapToSlotZeroAndAreCounted) {
    Picture picture(300, 1, W);
    for (int x = 0; x < 300; ++x) picture.at(x, 0) = ColourOf555(static_cast<std::uint32_t>(x + 1));
    FrameInfo frame = FrameOf(picture);
    Palette palette{};
    Encoded out = Encode(frame, palette);
    ASSERT_EQ(out.runs.size(), 1u);
    for (int x = 0; x < 256; ++x) EXPECT_EQ(out.runs[0].pixels[x], x);
    for (int x = 256; x < 300; ++x) EXPECT_EQ(out.runs[0].pixels[x], 0);
    EXPECT_TRUE(out.reporter.messages.empty());
    EXPECT_EQ(out.reporter.paletteFull, std::vector<std::size_t>{44});

    // Against the full palette: held colours keep their slots, slot 0's own
    // colour is no loss, every pixel of a new colour is counted.
    Picture next(5, 1, W);
    next.at(0, 0) = ColourOf555(1);    // slot 0's colour
    next.at(1, 0) = ColourOf555(200);  // held in slot 199
    next.at(2, 0) = ColourOf555(290);  // new
    next.at(3, 0) = ColourOf555(290);
    next.at(4, 0) = ColourOf555(1000);  // new
    FrameInfo nextFrame = FrameOf(next);
    Encoded nextOut = Encode(nextFrame, palette);
    ASSERT_EQ(nextOut.runs.size(), 1u);
    EXPECT_EQ(nextOut.runs[0].pixels, (std::vector<std::uint8_t>{0, 199, 0, 0, 0}));
    EXPECT_EQ(nextOut.reporter.paletteFull, std::vector<std::size_t>{3});

    // A frame of held colours alone reports nothing.
    Picture held(2, 1, ColourOf555(7));
    FrameInfo heldFrame = FrameOf(held);
    EXPECT_TRUE(Encode(heldFrame, palette).reporter.paletteFull.empty());
}

}  // namespace
}  // namespace quenfrel
