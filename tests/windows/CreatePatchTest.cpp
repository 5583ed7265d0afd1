// Create Patch through the real save dialog: its settings, the name it
// completes, the overwrite prompt, Cancel, a target that can't be created,
// devices, a disk that fills up while an old patch is replaced, and the one
// summary of what the encoder had to change.
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestProject.h"

#include <commdlg.h>

#include <algorithm>
#include <functional>
#include <set>

#include "WindowTest.h"
#include "model/FrameEncoder.h"
#include "model/Project.h"
#include "patch/PatchWriter.h"
#include "res/resource.h"

using quenfrel::FrameInfo;
using quenfrel::test::Picture;

namespace {

const std::vector<std::uint8_t> kEmptyPatch = [] {
    quenfrel::base::MemorySink file;
    quenfrel::PatchWriter(file, 0);
    return file.data();
}();

bool WaitCursorShowing() {
    return ::GetCursor() == ::LoadCursorA(nullptr, IDC_WAIT);
}

}  // namespace

class CreatePatchTest : public WindowTest {
protected:
    // Presses Create Patch; `answer` gets the save dialog.
    void CreatePatch(HWND main, DialogDriver::Action answer) {
        driver.Then(std::move(answer));
        Click(main, IDC_CREATE_PATCH);
    }
    // Expects a message box; `whileWriting` learns whether the wait cursor was
    // on; `whileShown` runs before the box is answered.
    void ExpectBox(const std::string& text, HICON icon, bool* whileWriting = nullptr,
                   std::function<void()> whileShown = {}) {
        driver.Then([=](HWND box) {
            const BoxContents contents = ReadBox(box);
            EXPECT_EQ(contents.text, text);
            EXPECT_EQ(contents.icon, icon);
            EXPECT_EQ(contents.caption, AfxGetAppName());
            if (whileWriting) *whileWriting = CWinApp::WaitCursorShown();
            if (whileShown) whileShown();
            Click(box, IDOK);
        });
    }
    quenfrel::test::TempFolder folder;
};

TEST_F(CreatePatchTest, SaveDialogOffersAnimUopAndWritesTheEmptyProject) {
    std::string shownFolder;
    CMainDlg dialog;
    RunMain(dialog, [&](HWND main) {
        CreatePatch(main, [&](HWND save) {
            EXPECT_EQ(TextOf(FileNameField(save)), "anim");
            EXPECT_EQ(ItemText(save, 0x470), "UO Patch Files (*.uop)");
            EXPECT_EQ(::SendMessageA(::GetDlgItem(save, 0x470), CB_GETCOUNT, 0, 0), 1);
            EXPECT_EQ(::GetWindow(save, GW_OWNER), main);
            // Into the scratch folder first (typing a folder and confirming opens
            // it), then the name as the dialog offered it.
            ChooseFile(save, folder.path().string());
            DialogDriver::Later(
                [&, save] {
                    char shown[MAX_PATH] = {};
                    ::SendMessageA(save, CDM_GETFOLDERPATH, MAX_PATH,
                                   reinterpret_cast<LPARAM>(shown));
                    shownFolder = shown;
                    ChooseFile(save, "anim");
                },
                200);
        });
        Click(main, IDCANCEL);
    });
    // The file goes to the folder the dialog showed, with the extension added.
    EXPECT_EQ(shownFolder, folder.path().string());
    EXPECT_EQ(ReadFile(folder / "anim.uop"), kEmptyPatch);
}

TEST_F(CreatePatchTest, CancelCreatesNothingAndAnExistingFileIsReplacedAfterTheUserConfirms) {
    WriteFile(folder / "old.uop", std::string(100, 'x'));
    CMainDlg dialog;
    RunMain(dialog, [&](HWND main) {
        CreatePatch(main, [](HWND save) { Click(save, IDCANCEL); });
        CreatePatch(main, [&](HWND save) {
            driver.Then([](HWND prompt) { Click(prompt, IDNO); });  // back in the dialog
            ChooseFile(save, folder / "old.uop");
            DialogDriver::Later([save] { Click(save, IDCANCEL); }, 200);
        });
        EXPECT_EQ(ReadFile(folder / "old.uop").size(), 100u);
        CreatePatch(main, [&](HWND save) {
            driver.Then([](HWND prompt) { Click(prompt, IDYES); });
            ChooseFile(save, folder / "old.uop");
        });
        Click(main, IDCANCEL);
    });
    EXPECT_FALSE(FileExists(folder / "anim.uop"));
    EXPECT_EQ(ReadFile(folder / "old.uop"), kEmptyPatch);  // nothing of the longer old file is left
    EXPECT_EQ(FileNames(folder.path().string()),
              std::set<std::string>{"old.uop"});  // nor a temporary one
}

TEST_F(CreatePatchTest, ATargetThatCantBeCreatedIsReportedAndLeftAsItWas) {
    // Another program holds the file open without sharing it. (A read-only file
    // would do as well on Windows; Wine lets the superuser write to it.)
    const std::string target = folder / "held.uop";
    WriteFile(target, "old contents");
    HANDLE holder = ::CreateFileA(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    CMainDlg dialog;
    RunMain(dialog, [&](HWND main) {
        CreatePatch(main, [&](HWND save) {
            driver.Then([](HWND prompt) { Click(prompt, IDYES); });
            ExpectBox("ERROR: cannot create data file.", SystemIcon(IDI_EXCLAMATION));
            ChooseFile(save, target);
        });
        Click(main, IDCANCEL);
    });
    ::CloseHandle(holder);
    const std::vector<std::uint8_t> kept = ReadFile(target);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "old contents");
    EXPECT_EQ(FileNames(folder.path().string()), std::set<std::string>{"held.uop"});
}

TEST_F(CreatePatchTest, AFrameWhoseBitmapCantBeSelectedIsNamedInTheSummaryAndWrittenEmpty) {
    Picture picture = quenfrel::test::Picture(3, 2, 0x0000FF);
    quenfrel::test::WriteBmpFile(folder / "red.bmp", picture, 24);
    HDC holder = ::CreateCompatibleDC(nullptr);
    std::vector<std::uint8_t> expected;
    std::vector<std::uint8_t> writtenBeforeTheBox;
    CMainDlg dialog;
    RunMain(dialog, [&](HWND main) {
        HWND tree = ::GetDlgItem(main, IDC_TREE);
        AddAnimation(main, "Red", "5");
        AddImage(main, folder / "red.bmp");
        AddImage(main, folder / "red.bmp");
        const std::vector<HTREEITEM> frames = ChildItems(tree, TopItems(tree).at(0));
        ASSERT_EQ(frames.size(), 2u);
        auto& held = *reinterpret_cast<FrameInfo*>(TreeItemData(tree, frames[0]));
        auto& free = *reinterpret_cast<FrameInfo*>(TreeItemData(tree, frames[1]));
        // A bitmap selected into another device context can't be selected again.
        HGDIOBJ before = ::SelectObject(holder, static_cast<HBITMAP>(held.hBitmap));
        ASSERT_NE(before, nullptr);

        bool waiting = true;
        CreatePatch(main, [&](HWND save) {
            ExpectBox("The patch was written to " + folder / "partly.uop" +
                          " with these changes:\n\nRed (5) / red.bmp: ERROR: cannot select bitmap.",
                      SystemIcon(IDI_EXCLAMATION), &waiting,
                      [&] { writtenBeforeTheBox = ReadFile(folder / "partly.uop"); });
            ChooseFile(save, folder / "partly.uop");
        });
        EXPECT_FALSE(waiting);  // the summary comes once the patch is written
        ::SelectObject(holder, before);

        // The core's patch with the first frame empty: center, size, terminator.
        quenfrel::test::Project project;
        project.AppendAnimation(5);
        FrameInfo empty;
        empty.width = held.width;
        empty.height = held.height;
        empty.centerX = held.centerX;
        empty.centerY = held.centerY;
        project.AppendFrame(0, std::move(empty));
        FrameInfo full = quenfrel::test::FrameOf(picture);
        full.centerX = free.centerX;
        full.centerY = free.centerY;
        project.AppendFrame(0, std::move(full));
        struct Encoding : quenfrel::FrameEncoding {
            quenfrel::test::PictureAccess access;
            quenfrel::test::ListReporter reporter;
            void EncodeFrame(FrameInfo& frame, quenfrel::Palette& palette) override {
                quenfrel::EncodeFrame(frame, palette, access, reporter);
            }
        } encoding;
        quenfrel::base::MemorySink sink;
        quenfrel::WritePatch(sink, project.View(), encoding);
        expected = sink.data();
        QuitWithoutSaving(main);
    });
    ::DeleteDC(holder);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(writtenBeforeTheBox, expected);  // complete while the summary shows
    EXPECT_EQ(ReadFile(folder / "partly.uop"), expected);
}

TEST_F(CreatePatchTest, OneSummaryNamesColoursThatOverflowedAndFramesOutOfReach) {
    // 300 colours over two frames: the last 44 find the palette full.
    Picture low(150, 1), high(150, 1);
    for (int x = 0; x < 150; ++x) {
        low.at(x, 0) = ColourOf555(static_cast<std::uint32_t>(x + 1));
        high.at(x, 0) = ColourOf555(static_cast<std::uint32_t>(x + 151));
    }
    // With the default center, 1024 columns reach offsets -512..511 exactly;
    // a 1025th column lies at +512, out of reach.
    Picture edge(1024, 1, 0xFFFFFF), beyond(1025, 1, 0xFFFFFF);
    edge.at(0, 0) = edge.at(1023, 0) = 0x0000FF;
    beyond.at(0, 0) = beyond.at(1024, 0) = 0x0000FF;
    quenfrel::test::WriteBmpFile(folder / "low.bmp", low, 24);
    quenfrel::test::WriteBmpFile(folder / "high.bmp", high, 24);
    quenfrel::test::WriteBmpFile(folder / "edge.bmp", edge, 24);
    quenfrel::test::WriteBmpFile(folder / "far.bmp", beyond, 24);
    constexpr int kBeyondFrames = 21;

    const std::string target = folder / "summary.uop";
    std::vector<ExpectedAnimation> expected = {
        {1, {{&low, 75, 0, ""}, {&high, 75, 0, ""}}},
        {2, {{&edge, 512, 0, ""}}},
    };
    for (int i = 0; i < kBeyondFrames; ++i) expected[1].frames.push_back({&beyond, 512, 0, ""});
    std::string text = "The patch was written to " + target + " with these changes:\n\n" +
                       "Colours (1): more colours than the palette's 256; 44 pixels were "
                       "written with the palette's first colour.";
    for (int line = 1; line < 20; ++line)
        text +=
            "\nReach (2) / far.bmp: ERROR: frame has pixels outside offsets -512..511 "
            "from its center; those pixels were left out.";
    text += "\nand 2 more";

    std::vector<std::uint8_t> writtenBeforeTheBox;
    bool waiting = true;
    CMainDlg dialog;
    RunMain(dialog, [&](HWND main) {
        AddAnimation(main, "Colours", "1");
        AddImage(main, folder / "low.bmp");
        AddImage(main, folder / "high.bmp");
        AddAnimation(main, "Reach", "2");
        AddImage(main, folder / "edge.bmp");
        for (int i = 0; i < kBeyondFrames; ++i) AddImage(main, folder / "far.bmp");
        CreatePatch(main, [&](HWND save) {
            ExpectBox(text, SystemIcon(IDI_EXCLAMATION), &waiting,
                      [&] { writtenBeforeTheBox = ReadFile(target); });
            ChooseFile(save, target);
        });
        QuitWithoutSaving(main);
    });
    EXPECT_FALSE(waiting);
    // The bytes are the core's: the summary tells, it changes nothing.
    EXPECT_EQ(writtenBeforeTheBox, CorePatch(expected));
}

TEST_F(CreatePatchTest, DevicesAreWrittenDirectlyAndAFullOneIsReportedWithThePath) {
    const auto temporaryFilesInDev = [] {
        std::set<std::string> found;
        for (const std::string& name : FileNames("Z:\\dev"))
            if (name.rfind("uop", 0) == 0) found.insert(name);
        return found;
    };
    const std::set<std::string> before = temporaryFilesInDev();
    CMainDlg dialog;
    RunMain(dialog, [&](HWND main) {
        // Z:\dev\null takes every byte: no message. The trailing dot keeps the
        // dialog from adding ".uop" (and from asking about replacing it); the
        // system drops the dot.
        CreatePatch(main, [&](HWND save) { ChooseFile(save, "Z:\\dev\\null."); });
        bool waiting = true;
        CreatePatch(main, [&](HWND save) {
            ExpectBox("Disk full while accessing Z:\\dev\\full.", SystemIcon(IDI_HAND), &waiting);
            // Under Wine, Z:\dev\full is /dev/full: it opens, and every write fails
            // with a full disk.
            ChooseFile(save, "Z:\\dev\\full.");
        });
        EXPECT_FALSE(waiting);  // the wait cursor ended before the report
        EXPECT_FALSE(WaitCursorShowing());
        CreatePatch(main, [&](HWND save) { ChooseFile(save, folder / "good.uop"); });
        Click(main, IDCANCEL);
    });
    EXPECT_EQ(ReadFile(folder / "good.uop"), kEmptyPatch);
    EXPECT_EQ(temporaryFilesInDev(), before);  // nothing was made beside the devices
}

#ifdef QUENFREL_SMALL_DISK
// A folder on a small file system of its own (a tmpfs mounted by the test run,
// where it may mount one), so that a disk can really fill up.
std::string SmallDisk() {
    std::string path = QUENFREL_SMALL_DISK;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// Writes to `path` until the disk is full.
void FillDisk(const std::string& path) {
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const std::vector<char> block(4096, 'f');
    DWORD written = 0;
    while (::WriteFile(file, block.data(), static_cast<DWORD>(block.size()), &written, nullptr) &&
           written == block.size()) {
    }
    ::CloseHandle(file);
}

TEST_F(CreatePatchTest, AFullDiskAfterTheOverwritePromptLeavesTheOldPatchAsItWas) {
    const std::string disk = SmallDisk();
    if (!FileExists(disk + "\\mounted"))
        GTEST_SKIP() << "no small file system at " << disk
                     << " (the test run mounts a tmpfs there when it may mount one)";
    for (const std::string& name : FileNames(disk))
        if (name != "mounted") ::DeleteFileA((disk + "\\" + name).c_str());

    Picture picture = Picture(40, 30, 0x0000FF);
    quenfrel::test::WriteBmpFile(folder / "red.bmp", picture, 24);
    const std::string target = disk + "\\old.uop";
    std::vector<std::uint8_t> oldPatch(3000);
    for (std::size_t i = 0; i < oldPatch.size(); ++i)
        oldPatch[i] = static_cast<std::uint8_t>(i * 7);
    WriteFile(target, std::string(oldPatch.begin(), oldPatch.end()));
    FillDisk(disk + "\\filler");

    CMainDlg dialog;
    RunMain(dialog, [&](HWND main) {
        AddAnimation(main, "Red", "3");
        AddImage(main, folder / "red.bmp");
        bool confirmed = false;
        CreatePatch(main, [&](HWND save) {
            driver.Then([&](HWND prompt) {
                confirmed = true;
                Click(prompt, IDYES);
            });
            // The message names the target, not the file written in its place.
            ExpectBox("Disk full while accessing " + target + ".", SystemIcon(IDI_HAND));
            ChooseFile(save, target);
        });
        EXPECT_TRUE(confirmed);
        EXPECT_EQ(ReadFile(target), oldPatch);  // byte for byte
        EXPECT_EQ(FileNames(disk), (std::set<std::string>{"filler", "mounted", "old.uop"}));

        // With room again, the same command replaces it.
        ::DeleteFileA((disk + "\\filler").c_str());
        CreatePatch(main, [&](HWND save) {
            driver.Then([](HWND prompt) { Click(prompt, IDYES); });
            ChooseFile(save, target);
        });
        QuitWithoutSaving(main);
    });
    EXPECT_EQ(ReadFile(target), CorePatch({{3, {{&picture, 20, -15, ""}}}}));
    EXPECT_EQ(FileNames(disk), (std::set<std::string>{"mounted", "old.uop"}));
    ::DeleteFileA(target.c_str());
}
#endif
