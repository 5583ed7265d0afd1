// Open Patch and Save Project through the real dialogs: a patch that the
// command line built opens into the tree and is written again byte for byte;
// a saved project builds on the command line to the window's own patch and
// opens again; broken files are named and change nothing.
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "WindowTest.h"
#include "patch/PatchReader.h"
#include "res/resource.h"
#include "tests/support/PngWriter.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPatches.h"
#include "tests/support/TestProject.h"

using quenfrel::test::Picture;

namespace {

// Diagonal stripes of white, a and b in turn: (0,0) is white, (1,0) is a, (2,0) is b and (0,1) is
// a again. Three colours fit even the 4-bit file.
Picture Stripes(int width, int height, std::uint32_t a, std::uint32_t b) {
    Picture picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.at(x, y) = (x + y) % 3 == 0 ? 0xFFFFFF : (x + y) % 3 == 1 ? a : b;
    return picture;
}

// A PNG with alpha: transparent, half transparent (below the threshold),
// opaque black and white (kept one step off) and colours.
std::vector<std::uint8_t> AlphaPng() {
    quenfrel::test::PngLayout png;
    png.width = 9;
    png.height = 7;
    // Colour type 6 is RGB with alpha, so each pixel must add exactly four samples, in that order.
    png.colourType = 6;
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x) {
            // The five kinds of pixel take turns along a row, and each row starts two further on:
            // row 0 with 0, row 1 with 2, row 2 with 4.
            const int pick = (x + 2 * y) % 5;
            const std::uint16_t alpha = pick == 0 ? 0 : pick == 1 ? 100 : 255;
            // Counts only where pick isn't 4. The pixels with alpha 0 and 100 are black beneath
            // their alpha.
            const std::uint16_t grey = pick == 2 ? 0 : pick == 3 ? 255 : 0;
            if (pick == 4)
                png.samples.insert(png.samples.end(), {200, std::uint16_t(20 * x), 40, alpha});
            else
                png.samples.insert(png.samples.end(), {grey, grey, grey, alpha});
        }
    return quenfrel::test::PngBytes(png);
}

// Keeps a path with spaces together as one argument. Quotation marks inside the text aren't
// escaped, so it must hold none.
std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

}  // namespace

// The helpers queue the answer to a dialog first and then click the button that opens it, because
// the click starts a modal dialog that needs its answer waiting. Every test works in the fixture's
// folder, which is new for each test, so fixed file names don't collide.
class ProjectFilesTest : public WindowTest {
protected:
    // A patch of the command line's from a table of frames: BMP kinds, a PNG
    // with alpha, an animation past 256 colours, a frame past reach.
    std::string BuildPatchOnTheCommandLine() {
        quenfrel::test::WriteBmpFile(folder / "wide.bmp", Stripes(40, 30, 0x0000FF, 0x208040), 24);
        quenfrel::test::WriteBmpFile(folder / "eight.bmp", Stripes(11, 13, 0xFF0000, 0x00A0A0), 8);
        quenfrel::test::WriteBmpFile(folder / "four.bmp", Stripes(6, 5, 0x800080, 0x008000), 4);
        const std::vector<std::uint8_t> png = AlphaPng();
        WriteFile(folder / "alpha.png", std::string(png.begin(), png.end()));
        // Colours 1 to 150 go into one frame and 151 to 300 into the other. Each frame fits a
        // palette of 256, but the two together don't.
        Picture low(150, 1), high(150, 1);
        for (int x = 0; x < 150; ++x) {
            low.at(x, 0) = ColourOf555(static_cast<std::uint32_t>(x + 1));
            high.at(x, 0) = ColourOf555(static_cast<std::uint32_t>(x + 151));
        }
        quenfrel::test::WriteBmpFile(folder / "low.bmp", low, 24);
        quenfrel::test::WriteBmpFile(folder / "high.bmp", high, 24);
        quenfrel::test::WriteBmpFile(folder / "far.bmp", Picture(1100, 3, 0x0000FF), 24);
        const std::string patch = folder / "cli.uop";
        // An option after a picture belongs to that picture: "--center 3,-4" follows wide.bmp, and
        // the test below finds 3 and -4 in the first frame. The result is three animations, with
        // four, two and one frames.
        const std::string command =
            Quoted(QUENFREL_CLI_EXE) + " build -q -o " + Quoted(patch) + " --anim Walk:12 " +
            Quoted(folder / "wide.bmp") + " --center 3,-4 " + Quoted(folder / "eight.bmp") + " " +
            Quoted(folder / "four.bmp") + " --anchor bottom-center " +
            Quoted(folder / "alpha.png") + " --anim Colours:7 " + Quoted(folder / "low.bmp") + " " +
            Quoted(folder / "high.bmp") + " --anim Reach:-2 " + Quoted(folder / "far.bmp") +
            " --center 0,0";
        // An EXPECT, because Google Test allows its ASSERT macros only in functions that return
        // void.
        EXPECT_EQ(RunProgram(command), 0) << command;
        return patch;
    }

    // Answers the file dialog only. A changed project brings up a question first, so this is for a
    // window with nothing to save.
    void OpenFile(HWND main, const std::string& path) {
        driver.Then([=](HWND open) { ChooseFile(open, path); });
        Click(main, IDC_OPEN_PATCH);
    }
    void CreatePatch(HWND main, const std::string& path) {
        driver.Then([=](HWND save) { ChooseFile(save, path); });
        Click(main, IDC_CREATE_PATCH);
    }
    void SaveProject(HWND main, const std::string& path) {
        driver.Then([=](HWND save) { ChooseFile(save, path); });
        Click(main, IDC_SAVE_PROJECT);
    }
    // Only queues the check, so it must be called before the click that brings up the box, and
    // after the handlers of any dialogs that come earlier.
    void ExpectBoxStartingWith(const std::string& start) {
        driver.Then([=](HWND box) {
            const BoxContents contents = ReadBox(box);
            // Only the beginning is compared, so the reason that follows may vary. A text shorter
            // than `start` simply fails to match.
            EXPECT_EQ(contents.text.substr(0, start.size()), start) << contents.text;
            EXPECT_EQ(contents.icon, SystemIcon(IDI_EXCLAMATION));
            Click(box, IDOK);
        });
    }

    quenfrel::test::TempFolder folder;
};

#ifdef QUENFREL_CLI_EXE
TEST_F(ProjectFilesTest, APatchOpensIntoTheTreeAndIsWrittenAgainByteForByte) {
    const std::string patch = BuildPatchOnTheCommandLine();
    CMainDlg dialog;
    RunMain(dialog, [&](HWND main) {
        HWND tree = ::GetDlgItem(main, IDC_TREE);
        driver.Then([&](HWND open) {
            // Patches and projects together, then each alone.
            HWND types = ::GetDlgItem(open, 0x470);
            ASSERT_EQ(::SendMessageA(types, CB_GETCOUNT, 0, 0), 3);
            std::vector<std::string> shown;
            for (int i = 0; i < 3; ++i) {
                // CB_GETLBTEXT takes no buffer size, so each filter's text has to fit in 256
                // characters with its closing zero.
                char text[256] = {};
                ::SendMessageA(types, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
                shown.push_back(text);
            }
            EXPECT_EQ(shown,
                      (std::vector<std::string>{"Patches and projects (*.uop;*.json)",
                                                "UO Patch Files (*.uop)", "Projects (*.json)"}));
            ChooseFile(open, patch);
        });
        Click(main, IDC_OPEN_PATCH);

        const std::vector<HTREEITEM> animations = TopItems(tree);
        ASSERT_EQ(animations.size(), 3u);
        // The names given on the command line don't come back from a patch: the window numbers the
        // entries and shows the block number in brackets.
        EXPECT_EQ(TreeItemText(tree, animations[0]), "Entry 1 (12)");
        EXPECT_EQ(TreeItemText(tree, animations[1]), "Entry 2 (7)");
        EXPECT_EQ(TreeItemText(tree, animations[2]), "Entry 3 (-2)");
        const std::vector<HTREEITEM> walk = ChildItems(tree, animations[0]);
        ASSERT_EQ(walk.size(), 4u);
        EXPECT_EQ(TreeItemText(tree, walk[1]), "Frame 2");
        // The item data of a frame is a pointer to its FrameInfo, so the reference is good only
        // while the window keeps that frame.
        const auto& first = *reinterpret_cast<quenfrel::FrameInfo*>(TreeItemData(tree, walk[0]));
        EXPECT_EQ(first.centerX, 3);
        EXPECT_EQ(first.centerY, -4);
        EXPECT_EQ(first.width, 40);
        EXPECT_EQ(first.height, 30);
        EXPECT_FALSE(dialog.IsModified());  // nothing to save yet

        CreatePatch(main, folder / "again.uop");
        Click(main, IDCANCEL);
    });
    EXPECT_EQ(ReadFile(folder / "again.uop"), ReadFile(patch));
}

// One project takes three routes to a patch: directly from the window, through the saved manifest
// on the command line, and through the manifest opened in a second window. All three files must be
// identical.
TEST_F(ProjectFilesTest, ASavedProjectBuildsOnTheCommandLineToTheWindowsPatchAndOpensAgain) {
    const std::string patch = BuildPatchOnTheCommandLine();
    CMainDlg dialog;
    RunMain(dialog, [&](HWND main) {
        HWND tree = ::GetDlgItem(main, IDC_TREE);
        // Frames from a patch, and frames of files: a BMP and a PNG, nudged.
        OpenFile(main, patch);
        AddAnimation(main, "Drawn", "40");
        driver.Then([&](HWND open) {
            // The first choice only moves the dialog into the folder. The two bare names can
            // follow once it has got there, hence the delay, and `open` is copied because the
            // inner handler runs after this one has returned.
            ChooseFile(open, folder.path().string());
            DialogDriver::Later([open] { ChooseFile(open, "\"alpha.png\" \"wide.bmp\""); }, 200);
        });
        Click(main, IDC_ADD_IMAGE);
        // Nudging moves the frames off their first place, so the patches match only if the
        // manifest carries the new centers.
        Click(main, IDC_NUDGE_UP);
        Click(main, IDC_NUDGE_LEFT);
        EXPECT_TRUE(dialog.IsModified());
        ASSERT_EQ(TopItems(tree).size(), 4u);

        // Written from the same state that is saved next; an edit between the two would make the
        // later comparison meaningless.
        CreatePatch(main, folder / "window.uop");
        ::CreateDirectoryA((folder / "saved").c_str(), nullptr);
        SaveProject(main, folder / "saved\\project");  // the dialog adds ".json"
        EXPECT_FALSE(dialog.IsModified());
        Click(main, IDCANCEL);  // saved: nothing to ask
    });
    const std::string manifest = folder / "saved\\project.json";
    const std::vector<std::uint8_t> text = ReadFile(manifest);
    const std::string json(text.begin(), text.end());
    // Paths relative to the manifest, centers as numbers.
    EXPECT_NE(json.find("\"file\": \"../wide.bmp\""), std::string::npos) << json;
    // A frame that came from a patch has no picture file to point to, so the manifest names one
    // saved beside it.
    EXPECT_NE(json.find("\"file\": \"project-frames/1-1.bmp\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"name\": \"Drawn\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"x\": 3"), std::string::npos) << json;

    const std::string command = Quoted(QUENFREL_CLI_EXE) + " build -q -o " +
                                Quoted(folder / "manifest.uop") + " --manifest " + Quoted(manifest);
    EXPECT_EQ(RunProgram(command), 0) << command;
    const std::vector<std::uint8_t> windowPatch = ReadFile(folder / "window.uop");
    // Two empty results would also be equal, so the window's patch must first be shown to hold
    // something.
    EXPECT_GT(windowPatch.size(), 12u);
    EXPECT_TRUE(ReadFile(folder / "manifest.uop") == windowPatch) << command;

    CMainDlg reopened;
    RunMain(reopened, [&](HWND main) {
        OpenFile(main, manifest);
        HWND tree = ::GetDlgItem(main, IDC_TREE);
        ASSERT_EQ(TopItems(tree).size(), 4u);
        // Unlike a patch, a project keeps the animation's name and the file names of its frames.
        EXPECT_EQ(TreeItemText(tree, TopItems(tree)[3]), "Drawn (40)");
        EXPECT_EQ(TreeItemText(tree, ChildItems(tree, TopItems(tree)[3])[0]), "alpha.png");
        CreatePatch(main, folder / "reopened.uop");
        Click(main, IDCANCEL);
    });
    EXPECT_TRUE(ReadFile(folder / "reopened.uop") == windowPatch);
}
#endif

// Another writer may list an animation's colours in any order: an entry that
// isn't edited keeps its palette, and its bytes, all the same.
TEST_F(ProjectFilesTest, AnEntryWhosePaletteIsInAnotherOrderIsWrittenAgainAsItWas) {
    Picture picture(7, 5);
    const std::uint32_t colours[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x808080};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) picture.at(x, y) = colours[(x + y) % 4];
    quenfrel::test::Project project;
    project.AppendAnimation(9);
    project.AppendFrame(0, quenfrel::test::FrameOf(picture));
    std::vector<std::uint8_t> bytes = quenfrel::test::WriteProject(project);
    // Slots 0..3 reversed, in the palette and in every index.
    const quenfrel::PatchContents read = quenfrel::ReadPatch(std::span(bytes));
    // The offsets and runs used below come from this reading, so there is no point in going on
    // without it.
    ASSERT_TRUE(read.valid());
    // Swaps 0 with 3 and 1 with 2, and leaves higher indices alone.
    const auto slot = [](std::uint8_t index) {
        return static_cast<std::uint8_t>(index < 4 ? 3 - index : index);
    };
    // Two passes are enough, since each swaps a pair: bytes 25 and 26 with 31 and 32, then 27 and
    // 28 with 29 and 30. Four passes would put everything back.
    for (int i = 0; i < 2; ++i) {  // the palette begins at offset 25, two bytes a slot
        std::swap(bytes[25 + 2 * i], bytes[25 + 2 * (3 - i)]);
        std::swap(bytes[26 + 2 * i], bytes[26 + 2 * (3 - i)]);
    }
    // Eight bytes precede a frame's first run, and each run has four of its own before its
    // indices. The first index is therefore 12 bytes past the frame's offset.
    std::size_t at = read.entries[0].frames[0].offset + 8;
    for (const quenfrel::PatchRun& run : read.entries[0].frames[0].runs) {
        at += 4;
        // Every index moves with its colour, so the picture looks the same and only the bytes
        // differ.
        for (std::uint32_t i = 0; i < run.length; ++i, ++at) bytes[at] = slot(bytes[at]);
    }
    const std::string patch = folder / "reordered.uop";
    WriteFile(patch, std::string(bytes.begin(), bytes.end()));

    CMainDlg dialog;
    RunMain(dialog, [&](HWND main) {
        // Dropped onto the window, a patch is opened as Open Patch opens it.
        DropFiles(main, {patch});
        // Lets the window handle the drop before the tree is looked at.
        Pump();
        HWND tree = ::GetDlgItem(main, IDC_TREE);
        ASSERT_EQ(TopItems(tree).size(), 1u);
        EXPECT_EQ(TreeItemText(tree, TopItems(tree)[0]), "Entry 1 (9)");
        CreatePatch(main, folder / "again.uop");
        Click(main, IDCANCEL);
    });
    // Compared with the reordered bytes: a palette built afresh would bring back the writer's own
    // order and fail here.
    EXPECT_EQ(ReadFile(folder / "again.uop"), bytes);
}

// The frames of a patch are saved as pictures into NAME-frames beside the
// project: a file standing at that name is named, kept, and no project is written.
TEST_F(ProjectFilesTest, AFileWhereTheFramesFolderGoesIsNamedAndKept) {
    quenfrel::test::Project project;
    project.AppendAnimation(9);
    Picture blue(3, 2, 0x0000FF);
    project.AppendFrame(0, quenfrel::test::FrameOf(blue));
    const std::vector<std::uint8_t> bytes = quenfrel::test::WriteProject(project);
    const std::string patch = folder / "one.uop";
    WriteFile(patch, std::string(bytes.begin(), bytes.end()));
    // The project will be called "project", so its frames would go into a folder of exactly this
    // name.
    WriteFile(folder / "project-frames", "not a folder");

    CMainDlg dialog;
    RunMain(dialog, [&](HWND main) {
        OpenFile(main, patch);
        // The handlers are used in the order they are queued: first the save dialog, then the
        // error box that follows it.
        driver.Then([&](HWND save) { ChooseFile(save, folder / "project"); });
        driver.Then([](HWND box) {
            const BoxContents contents = ReadBox(box);
            EXPECT_NE(contents.text.find("project-frames"), std::string::npos) << contents.text;
            EXPECT_EQ(contents.icon, SystemIcon(IDI_HAND));
            Click(box, IDOK);
        });
        Click(main, IDC_SAVE_PROJECT);
        Click(main, IDCANCEL);
    });
    const std::vector<std::uint8_t> kept = ReadFile(folder / "project-frames");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "not a folder");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder / "project.json")));
}

// Three kinds of failure: a patch of only five bytes, JSON with a value left out, and sound JSON
// that names a picture that isn't there.
TEST_F(ProjectFilesTest, ABrokenFileIsNamedAndTheTreeStaysAsItWas) {
    WriteFile(folder / "short.uop", "UOP\x04\x02");
    WriteFile(folder / "broken.json", "{\"animations\": [{\"name\": \"Walk\", \"block\": }]}");
    WriteFile(folder / "missing.json",
              "{\"animations\": [{\"name\": \"Walk\", \"block\": 1, \"frames\": "
              "[{\"file\": \"nowhere.bmp\"}]}]}");
    CMainDlg dialog;
    RunMain(dialog, [&](HWND main) {
        HWND tree = ::GetDlgItem(main, IDC_TREE);
        // Adding an animation marks the project as changed, which is why every opening below
        // starts with the question.
        AddAnimation(main, "Kept", "3");
        for (const char* name : {"short.uop", "broken.json", "missing.json"}) {
            // The project is changed: the window asks first; No opens the file.
            driver.Then([](HWND question) {
                EXPECT_EQ(ReadBox(question).text, "Save changes to the project?");
                Click(question, IDNO);
            });
            // The name is captured by value, the rest by reference. The file dialog is the second
            // of three to appear, after the question and before the error box.
            driver.Then([&, name](HWND open) { ChooseFile(open, folder / name); });
            ExpectBoxStartingWith("ERROR: cannot open " + (folder / name) + ":\n");
            Click(main, IDC_OPEN_PATCH);
            // Each failure must also leave the project marked as changed, or the next pass
            // wouldn't be asked the question it has queued an answer for.
            ASSERT_EQ(TopItems(tree).size(), 1u) << name;
            EXPECT_EQ(TreeItemText(tree, TopItems(tree)[0]), "Kept (3)");
        }
        EXPECT_TRUE(dialog.IsModified());
        QuitWithoutSaving(main);
    });
}
