// Create Patch through the real save dialog: its settings, the name it
// completes, the overwrite prompt, Cancel, a target that can't be created, a
// disk that fills up, and a frame whose bitmap can't be selected.
#include <gtest/gtest.h>

#include "Fixtures.h"

#include <commdlg.h>

#include "WindowTest.h"
#include "model/FrameEncoder.h"
#include "model/Project.h"
#include "patch/PatchWriter.h"
#include "res/resource.h"

using quenfrel::FrameInfo;
using quenfrel::test::Picture;

namespace {

const std::vector<std::uint8_t> kEmptyPatch = quenfrel::SerializeFileHeader(0);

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
    // Expects a message box; `whileWriting` learns whether the wait cursor was on.
    void ExpectBox(const std::string& text, HICON icon, bool* whileWriting = nullptr) {
        driver.Then([=](HWND box) {
            const BoxContents contents = ReadBox(box);
            EXPECT_EQ(contents.text, text);
            EXPECT_EQ(contents.icon, icon);
            EXPECT_EQ(contents.caption, AfxGetAppName());
            if (whileWriting) *whileWriting = CWinApp::WaitCursorShown();
            Click(box, IDOK);
        });
    }
    ScratchFolder folder;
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
            ChooseFile(save, folder.path());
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
    EXPECT_EQ(shownFolder, folder.path());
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
}

TEST_F(CreatePatchTest, AFrameWhoseBitmapCantBeSelectedIsReportedOnceAndWrittenEmpty) {
    Picture picture = quenfrel::test::Picture(3, 2, 0x0000FF);
    WriteBmp(folder / "red.bmp", picture, 24);
    HDC holder = ::CreateCompatibleDC(nullptr);
    std::vector<std::uint8_t> expected;
    CMainDlg dialog;
    RunMain(dialog, [&](HWND main) {
        HWND tree = ::GetDlgItem(main, IDC_TREE);
        driver.Then([](HWND add) { Click(add, IDOK); });
        Click(main, IDC_ADD_ANIMATION);
        for (int i = 0; i < 2; ++i) {
            driver.Then([&](HWND open) { ChooseFile(open, folder / "red.bmp"); });
            Click(main, IDC_ADD_IMAGE);
        }
        const std::vector<HTREEITEM> frames = ChildItems(tree, TopItems(tree).at(0));
        ASSERT_EQ(frames.size(), 2u);
        auto& held = *reinterpret_cast<FrameInfo*>(TreeItemData(tree, frames[0]));
        auto& free = *reinterpret_cast<FrameInfo*>(TreeItemData(tree, frames[1]));
        // A bitmap selected into another device context can't be selected again.
        HGDIOBJ before = ::SelectObject(holder, static_cast<HBITMAP>(held.hBitmap));
        ASSERT_NE(before, nullptr);

        bool waiting = false;
        CreatePatch(main, [&](HWND save) {
            ExpectBox("ERROR: cannot select bitmap.", SystemIcon(IDI_EXCLAMATION), &waiting);
            ChooseFile(save, folder / "partly.uop");
        });
        EXPECT_TRUE(waiting);  // the encoder's message comes while the patch is written
        EXPECT_FALSE(CWinApp::WaitCursorShown());
        ::SelectObject(holder, before);

        // The core's patch with the first frame empty: center, size, terminator.
        quenfrel::Project project;
        project.AppendAnimation(0);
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
        quenfrel::MemorySink sink;
        quenfrel::WritePatch(sink, project.View(), encoding);
        expected = sink.data();
        Click(main, IDCANCEL);
    });
    ::DeleteDC(holder);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(ReadFile(folder / "partly.uop"), expected);
}

TEST_F(CreatePatchTest, AFullDiskIsReportedWithThePathAndTheNextPatchSucceeds) {
    CMainDlg dialog;
    RunMain(dialog, [&](HWND main) {
        bool waiting = true;
        CreatePatch(main, [&](HWND save) {
            ExpectBox("Disk full while accessing Z:\\dev\\full.", SystemIcon(IDI_HAND), &waiting);
            // Under Wine, Z:\dev\full is /dev/full: it opens, and every write fails
            // with a full disk. The trailing dot keeps the dialog from adding ".uop"
            // (and from asking about replacing it); the system drops the dot.
            ChooseFile(save, "Z:\\dev\\full.");
        });
        EXPECT_FALSE(waiting);  // the wait cursor ended before the report
        EXPECT_FALSE(WaitCursorShowing());
        CreatePatch(main, [&](HWND save) { ChooseFile(save, folder / "good.uop"); });
        Click(main, IDCANCEL);
    });
    EXPECT_EQ(ReadFile(folder / "good.uop"), kEmptyPatch);
}
