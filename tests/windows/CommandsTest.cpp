// The editing commands and Create Patch, driven end to end through the real
// windows: the Add New Animation dialog, the open and save dialogs, the tree,
// the nudge buttons and the message boxes.
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "WindowTest.h"
#include "model/Project.h"
#include "patch/PatchWriter.h"
#include "res/resource.h"
#include "tests/support/TempFolder.h"

using quenfrel::FrameInfo;
using quenfrel::test::Picture;

namespace {

// A picture with opaque runs, near-white and near-black gaps, and `tint` in it.
Picture Sample(int width, int height, std::uint32_t tint) {
    // Picture fills itself with white, so every branch below only has to decide what differs from
    // it.
    Picture picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Along a row, 7 and 9 share no factor, so nine columns in a row visit all nine picks.
            // Row 0 goes 0, 7, 5, 3, 1, 8, 6, 4, 2: tint, white, near white, dark, tint, white,
            // orange, near black, tint. Each row down starts 3 further on, so the gaps don't line
            // up in columns.
            const int pick = (x * 7 + y * 3) % 9;
            // Picks 7 and 8 match no branch and stay pure white.
            std::uint32_t colour = 0xFFFFFF;
            if (pick < 3)
                colour = tint;
            else if (pick == 3)
                colour = 0x203040;
            else if (pick == 4)
                colour = 0x050505;  // near black: transparent
            else if (pick == 5)
                colour = 0xFAFBFC;  // near white: transparent
            else if (pick == 6)
                colour = 0x0080FF;
            picture.at(x, y) = colour;
        }
    return picture;
}

// Stays within four colours so that the picture survives a 4-bit file unchanged. Row 0 repeats
// white, red, green, blue; each next row is shifted by two, so row 1 starts green, blue, white,
// red.
Picture FourColours(int width, int height) {
    Picture picture(width, height);
    const std::uint32_t colours[] = {0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.at(x, y) = colours[(x + 2 * y) % 4];
    return picture;
}

// Two colours only, for a 1-bit file. They alternate in pairs of columns and swap on each row:
// nine columns give two white, two purple, two white, two purple, one white, and the row below the
// reverse.
Picture TwoColours(int width, int height) {
    Picture picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.at(x, y) = (x / 2 + y) % 2 ? 0x7F007F : 0xFFFFFF;
    return picture;
}

}  // namespace

class CommandsTest : public WindowTest {
protected:
    void CreatePatch(HWND main, const std::string& name) {
        // The answer is queued before the click because the save dialog is modal: the click
        // doesn't come back until the dialog has been answered. The name is captured by copy.
        driver.Then([=](HWND dialog) { ChooseFile(dialog, name); });
        Click(main, IDC_CREATE_PATCH);
    }
    // The result is the window's own record, not a copy, so a test can read nudged centers from it
    // and also write to it. The cast is unchecked: pass only the item of a frame, never that of an
    // animation.
    static FrameInfo& FrameAt(HWND tree, HTREEITEM item) {
        return *reinterpret_cast<FrameInfo*>(TreeItemData(tree, item));
    }
    static RECT PreviewRect(HWND main) { return ClientRectOf(::GetDlgItem(main, IDC_PREVIEW)); }
    // Gives the handle the preview control holds at the moment, null when it shows no picture. The
    // handle is only for comparing; don't delete it.
    static HBITMAP PreviewBitmap(HWND main) {
        return reinterpret_cast<HBITMAP>(
            ::SendMessageA(::GetDlgItem(main, IDC_PREVIEW), STM_GETIMAGE, IMAGE_BITMAP, 0));
    }

    quenfrel::test::TempFolder folder;
};

TEST_F(CommandsTest, BuildingAProjectInTheWindowWritesTheCoresPatch) {
    ::CreateDirectoryA((folder / "a").c_str(), nullptr);
    ::CreateDirectoryA((folder / "b").c_str(), nullptr);
    // These pictures must outlive the window: the expected animations keep pointers to them, and
    // the core encodes from them after the window has closed.
    Picture big = Sample(44, 61, 0x0000FF);
    Picture small = Sample(5, 4, 0x00C000);
    Picture four = FourColours(7, 3);
    Picture mono = TwoColours(9, 2);
    Picture top = Sample(6, 5, 0xC08040);
    // Each file is written at another depth (24, 8, 4, 1 and 32 bits), so one project takes every
    // kind through the window's loading.
    quenfrel::test::WriteBmpFile(folder / "a\\frame.bmp", big, 24);
    quenfrel::test::WriteBmpFile(folder / "b\\frame.bmp", small, 8);
    quenfrel::test::WriteBmpFile(folder / "four.bmp", four, 4);
    quenfrel::test::WriteBmpFile(folder / "mono.bmp", mono, 1);
    quenfrel::test::WriteBmpFile(folder / "top.bmp", top, 32);

    // Filled inside the window's run, while the frames exist, and used after it.
    std::vector<ExpectedAnimation> expected;
    CMainDlg dialog;
    RunMain(dialog, [&](HWND main) {
        HWND tree = ::GetDlgItem(main, IDC_TREE);

        Click(main, IDC_ADD_IMAGE);  // nothing selected: no dialog, nothing added
        EXPECT_TRUE(TopItems(tree).empty());

        // The blanks around the number must not reach the tree, where "Walk (7)" is expected.
        AddAnimation(main, "Walk", " 7 ");
        AddImage(main, folder / "a\\frame.bmp");
        AddImage(main, folder / "b\\frame.bmp");  // a frame is selected: same animation
        AddImage(main, folder / "a\\frame.bmp");
        AddAnimation(main, "Empty", "1");
        AddAnimation(main, "", "-3");
        AddImage(main, folder / "four");  // the dialog adds ".bmp"
        AddImage(main, folder / "mono.bmp");
        AddImage(main, folder / "top.bmp");

        const std::vector<HTREEITEM> animations = TopItems(tree);
        // The checks below index this list, so a wrong count has to stop here.
        ASSERT_EQ(animations.size(), 3u);
        EXPECT_EQ(TreeItemText(tree, animations[0]), "Walk (7)");
        EXPECT_EQ(TreeItemText(tree, animations[1]), "Empty (1)");
        EXPECT_EQ(TreeItemText(tree, animations[2]), " (-3)");
        const std::vector<HTREEITEM> walk = ChildItems(tree, animations[0]);
        ASSERT_EQ(walk.size(), 3u);
        for (HTREEITEM item : walk) EXPECT_EQ(TreeItemText(tree, item), "frame.bmp");
        EXPECT_TRUE(IsExpanded(tree, animations[0]));
        const std::vector<HTREEITEM> run = ChildItems(tree, animations[2]);
        ASSERT_EQ(run.size(), 3u);
        EXPECT_EQ(TreeItemText(tree, run[0]), "four.bmp");
        EXPECT_EQ(TreeItemText(tree, run[2]), "top.bmp");
        EXPECT_EQ(TreeSelection(tree), run[2]);

        // Each frame has its own bitmap at the file's size, with the default center.
        FrameInfo& first = FrameAt(tree, walk[0]);
        FrameInfo& again = FrameAt(tree, walk[2]);
        EXPECT_NE(first.hBitmap, again.hBitmap);
        EXPECT_EQ(first.width, 44);
        EXPECT_EQ(first.height, 61);
        // The default center is half the width, and half the height negated, with fractions
        // dropped: 44 / 2 = 22 and 61 / 2 = 30.
        EXPECT_EQ(first.centerX, 22);
        EXPECT_EQ(first.centerY, -30);
        EXPECT_EQ(FrameAt(tree, walk[1]).width, 5);  // the file from folder b, not a's namesake

        // Selecting a frame by the tree shows it on the crosshair.
        ::SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(walk[0]));
        EXPECT_EQ(PreviewBitmap(main), static_cast<HBITMAP>(first.hBitmap));
        RECT placed = PreviewRect(main);
        // The crosshair is at (281, 211). The left edge is 281 - 22 = 259, and the top is 211 + 30
        // - 61 = 180.
        EXPECT_EQ(placed.left, 259);
        EXPECT_EQ(placed.top, 180);
        EXPECT_EQ(placed.right - placed.left, 44);
        EXPECT_EQ(placed.bottom - placed.top, 61);
        EXPECT_EQ(ItemText(main, IDC_CENTER_X), "Center X: 22");
        EXPECT_EQ(ItemText(main, IDC_CENTER_Y), "Center y: -30");

        // "<" three times and ">" once: two pixels left; "^" once and "v" twice: one down.
        struct Nudge {
            int button;
            int centerX, centerY;
        };
        // Each row holds the center expected after its click, counting the clicks before it, so
        // the order matters. Moving the picture left raises centerX and moving it up raises
        // centerY, because both are subtracted from the crosshair's position.
        const Nudge nudges[] = {{IDC_NUDGE_LEFT, 23, -30}, {IDC_NUDGE_LEFT, 24, -30},
                                {IDC_NUDGE_LEFT, 25, -30}, {IDC_NUDGE_RIGHT, 24, -30},
                                {IDC_NUDGE_UP, 24, -29},   {IDC_NUDGE_DOWN, 24, -30},
                                {IDC_NUDGE_DOWN, 24, -31}};
        for (const Nudge& nudge : nudges) {
            Click(main, nudge.button);
            EXPECT_EQ(first.centerX, nudge.centerX);
            EXPECT_EQ(first.centerY, nudge.centerY);
            // Read again after each click, since the control has moved. The last click leaves it
            // at left 281 - 24 = 257 and top 211 + 31 - 61 = 181.
            placed = PreviewRect(main);
            EXPECT_EQ(placed.left, 281 - nudge.centerX);
            EXPECT_EQ(placed.top, 211 - nudge.centerY - 61);
            EXPECT_EQ(placed.right - placed.left, 44);
            EXPECT_EQ(ItemText(main, IDC_CENTER_X), "Center X: " + std::to_string(nudge.centerX));
            EXPECT_EQ(ItemText(main, IDC_CENTER_Y), "Center y: " + std::to_string(nudge.centerY));
        }
        EXPECT_EQ(again.centerX, 22);  // the same file's other frame keeps its center

        // Selecting an animation empties the preview and keeps the labels; nudges do nothing.
        ::SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(animations[2]));
        EXPECT_EQ(PreviewBitmap(main), nullptr);
        Click(main, IDC_NUDGE_LEFT);
        EXPECT_EQ(ItemText(main, IDC_CENTER_X), "Center X: 24");
        EXPECT_EQ(ItemText(main, IDC_CENTER_Y), "Center y: -31");
        // Nor may the nudge reach the frames under the selected animation: their centers are still
        // 7 / 2 = 3, 9 / 2 = 4 and 6 / 2 = 3.
        for (HTREEITEM item : run)
            EXPECT_EQ(FrameAt(tree, item).centerX, FrameAt(tree, item).width / 2);

        // A frame at the edge of the 16-bit range wraps around.
        FrameInfo& last = FrameAt(tree, run[2]);
        ::SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(run[2]));
        // Set in the record directly, which spares 32764 clicks; the label follows at the next
        // nudge.
        last.centerX = 32767;
        Click(main, IDC_NUDGE_LEFT);
        EXPECT_EQ(last.centerX, -32768);
        EXPECT_EQ(ItemText(main, IDC_CENTER_X), "Center X: -32768");
        // Back to the default before the patch is made. With -32768 the pixels would lie outside
        // offsets -512..511, and Create Patch would raise a summary box that no queued action
        // answers.
        last.centerX = 3;

        CreatePatch(main, folder / "project");  // typed without its extension

        // Takes the centers from the window's records, so the nudged frame is expected at 24, -31
        // while its twin from the same file stays at 22, -30. This must run before the window
        // closes.
        auto center = [&](HTREEITEM item, Picture* picture, const std::string& file) {
            return ExpectedFrame{picture, FrameAt(tree, item).centerX, FrameAt(tree, item).centerY,
                                 folder / file};
        };
        expected = {
            {7,
             {center(walk[0], &big, "a\\frame.bmp"), center(walk[1], &small, "b\\frame.bmp"),
              center(walk[2], &big, "a\\frame.bmp")}},
            {1, {}},
            {-3,
             {center(run[0], &four, "four.bmp"), center(run[1], &mono, "mono.bmp"),
              center(run[2], &top, "top.bmp")}},
        };
        QuitWithoutSaving(main);
    });
    // A failed ASSERT in the lambda leaves only the lambda, so this stops the test when the list
    // was never filled.
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_FALSE(FileExists(folder / "project"));
    const std::vector<std::uint8_t> written = ReadFile(folder / "project.uop");
    const std::vector<std::uint8_t> core = CorePatch(expected);
    // Entries start at byte 12, so a longer file holds at least one, and two patches without
    // entries can't pass as equal.
    EXPECT_GT(written.size(), 12u);
    // Compared as a plain truth value so that a failure prints the two sizes instead of every
    // byte.
    EXPECT_TRUE(written == core) << "the window wrote " << written.size() << " bytes, the core "
                                 << core.size();
#ifdef QUENFREL_CLI_EXE
    // And the command line writes the same bytes for the same frames and centers.
    std::string command =
        std::string("\"") + QUENFREL_CLI_EXE + "\" build -o \"" + (folder / "cli.uop") + "\"";
    for (const ExpectedAnimation& animation : expected) {
        if (animation.frames.empty()) continue;  // left out of the patch either way
        // The name A serves for every animation: names don't enter the patch, so the bytes must
        // still match. The first frame adds its quoted path and "--center 24,-31".
        command += " --anim A:" + std::to_string(animation.blockNumber);
        for (const ExpectedFrame& frame : animation.frames)
            command += " \"" + frame.file + "\" --center " + std::to_string(frame.centerX) + "," +
                       std::to_string(frame.centerY);
    }
    EXPECT_EQ(RunProgram(command), 0) << command;
    EXPECT_TRUE(ReadFile(folder / "cli.uop") == written) << command;
#endif
}

TEST_F(CommandsTest, AddImageChangesNothingForACancelOrAFileThatIsNoBitmap) {
    WriteFile(folder / "text.bmp", "this is not a bitmap");
    CMainDlg dialog;
    RunMain(dialog, [&](HWND main) {
        HWND tree = ::GetDlgItem(main, IDC_TREE);
        Click(main, IDC_NUDGE_LEFT);  // nothing selected: nothing to nudge
        EXPECT_EQ(ItemText(main, IDC_CENTER_X), "Center X: 0");
        // Until a frame has been shown the label has a capital Y; the text set for a frame has a
        // small one.
        EXPECT_EQ(ItemText(main, IDC_CENTER_Y), "Center Y: 0");

        AddAnimation(main, "Walk", "1");
        // A file that isn't a picture is named in a message, and nothing is added.
        for (const std::string name : {"text.bmp", "missing.bmp"}) {
            // Two answers are queued for one click, in the order the windows appear: the open
            // dialog, then the message box.
            driver.Then([&, name](HWND open) { ChooseFile(open, folder / name); });
            driver.Then([&, name](HWND box) {
                const BoxContents contents = ReadBox(box);
                // Only the start of the message is compared, since the reason after the file's
                // name is left open.
                EXPECT_EQ(contents.text.rfind("ERROR: these pictures can't be read and were not "
                                              "added:\n\n" +
                                                  (folder / name) + ": ",
                                              0),
                          0u)
                    << contents.text;
                EXPECT_EQ(contents.icon, SystemIcon(IDI_EXCLAMATION));
                Click(box, IDOK);
            });
            Click(main, IDC_ADD_IMAGE);
        }
        driver.Then([](HWND open) {
            EXPECT_EQ(TextOf(open), "Open");
            EXPECT_EQ(ItemText(open, 0x470), "Pictures (*.bmp;*.png)");
            EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(open, 0x410)));  // read-only box shown
            Click(open, IDCANCEL);
        });
        Click(main, IDC_ADD_IMAGE);
        // Checks both unreadable files and the cancelled dialog at once: none of the three left a
        // frame behind.
        EXPECT_TRUE(ChildItems(tree, TopItems(tree).at(0)).empty());
        EXPECT_EQ(PreviewBitmap(main), nullptr);

        // Cancel in the Add New Animation dialog adds nothing either.
        driver.Then([](HWND add) { Click(add, IDCANCEL); });
        Click(main, IDC_ADD_ANIMATION);
        EXPECT_EQ(TopItems(tree).size(), 1u);

        // The same name and block number again: a second animation after the first.
        AddAnimation(main, "Walk", "1");
        const std::vector<HTREEITEM> animations = TopItems(tree);
        ASSERT_EQ(animations.size(), 2u);
        EXPECT_EQ(TreeItemText(tree, animations[1]), "Walk (1)");
        // Equal labels still need separate records, or editing one animation would change the
        // other.
        EXPECT_NE(TreeItemData(tree, animations[0]), TreeItemData(tree, animations[1]));
        EXPECT_EQ(TreeSelection(tree), animations[1]);
        QuitWithoutSaving(main);
    });
}
