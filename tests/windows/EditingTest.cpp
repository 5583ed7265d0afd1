// A day's editing in the window: many pictures in one Add Image, files dropped
// from the shell, Delete, Ctrl with the arrow keys typed on the keyboard,
// Quit on a changed project, the onion skin and Play, read off the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>

#include "Fixtures.h"
#include "WindowTest.h"
#include "res/resource.h"
#include "tests/support/TempFolder.h"

using quenfrel::FrameInfo;
using quenfrel::test::Picture;

namespace {

FrameInfo& FrameAt(HWND tree, HTREEITEM item) {
    return *reinterpret_cast<FrameInfo*>(TreeItemData(tree, item));
}

// Presses the key on the keyboard, with Ctrl held when asked.
void TypeKey(WORD key, bool control) {
    std::vector<INPUT> inputs;
    auto add = [&](WORD code, bool up) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = code;
        input.ki.wScan = static_cast<WORD>(::MapVirtualKeyA(code, MAPVK_VK_TO_VSC));
        input.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) |
                           (code >= VK_PRIOR && code <= VK_DELETE ? KEYEVENTF_EXTENDEDKEY : 0);
        inputs.push_back(input);
    };
    if (control) add(VK_CONTROL, false);
    add(key, false);
    add(key, true);
    if (control) add(VK_CONTROL, true);
    ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// The window's client area as it is on the screen, 0x00BBGGRR by pixel.
struct Screenshot {
    int width = 0, height = 0;
    std::vector<COLORREF> pixels;
    COLORREF at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};
Screenshot Shoot(HWND window) {
    ::RedrawWindow(window, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT client;
    ::GetClientRect(window, &client);
    Screenshot shot;
    shot.width = client.right;
    shot.height = client.bottom;
    HDC screen = ::GetDC(window);
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, shot.width, shot.height);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, shot.width, shot.height, screen, 0, 0, SRCCOPY);
    shot.pixels.resize(std::size_t(shot.width) * shot.height);
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            shot.pixels[std::size_t(y) * shot.width + x] = ::GetPixel(memory, x, y);
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(window, screen);
    return shot;
}

// Runs each step from the window's own message loop, a moment after the one
// before: keys typed in a step reach the window as a user's do, through its
// handling of keys, before the next step looks.
void RunSteps(std::vector<std::function<void()>> steps, UINT delayMs = 150) {
    struct Runner {
        static void Next(std::shared_ptr<std::vector<std::function<void()>>> steps, std::size_t at,
                         UINT delayMs) {
            if (at >= steps->size()) return;
            (*steps)[at]();
            DialogDriver::Later([=] { Next(steps, at + 1, delayMs); }, delayMs);
        }
    };
    Runner::Next(std::make_shared<std::vector<std::function<void()>>>(std::move(steps)), 0,
                 delayMs);
}

COLORREF at(const Screenshot& shot, int dx, int dy) {
    return shot.at(PreviewAnchor.x + dx, PreviewAnchor.y + dy);
}

}  // namespace

class EditingTest : public WindowTest {
protected:
    quenfrel::test::TempFolder folder;
};

TEST_F(EditingTest, TwentyPicturesInOneAddImageComeInNaturalOrderAndDroppedOnesToo) {
    std::vector<std::string> names;
    for (int i = 1; i <= 20; ++i) {
        names.push_back("walk" + std::to_string(i) + ".bmp");
        quenfrel::test::WriteBmpFile(folder / names.back(), Picture(i, 3, 0x0000FF), 24);
    }
    for (const char* name : {"b10.bmp", "b9.bmp", "B1.bmp"})
        quenfrel::test::WriteBmpFile(folder / name, Picture(2, 2, 0x00FF00), 24);
    std::vector<std::string> chosen = names;
    std::shuffle(chosen.begin(), chosen.end(), std::mt19937(7));
    std::string typed;
    for (const std::string& name : chosen) typed += "\"" + name + "\" ";

    CMainDlg dialog;
    RunMain(dialog, [&](HWND main) {
        HWND tree = ::GetDlgItem(main, IDC_TREE);
        AddAnimation(main, "Walk", "1");
        driver.Then([&](HWND open) {
            ChooseFile(open, folder.path().string());
            DialogDriver::Later([open, typed] { ChooseFile(open, typed); }, 200);
        });
        Click(main, IDC_ADD_IMAGE);
        const HTREEITEM walk = TopItems(tree).at(0);
        std::vector<std::string> texts;
        for (HTREEITEM item : ChildItems(tree, walk)) texts.push_back(TreeItemText(tree, item));
        EXPECT_EQ(texts, names);
        EXPECT_EQ(FrameAt(tree, ChildItems(tree, walk).back()).width, 20);
        EXPECT_EQ(TreeSelection(tree), ChildItems(tree, walk).back());

        // Dropped onto the window: to the selected frame's animation, in natural order.
        DropFiles(main, {folder / "b10.bmp", folder / "b9.bmp", folder / "B1.bmp"});
        Pump();
        const std::vector<HTREEITEM> frames = ChildItems(tree, walk);
        ASSERT_EQ(frames.size(), 23u);
        EXPECT_EQ(TreeItemText(tree, frames[20]), "B1.bmp");
        EXPECT_EQ(TreeItemText(tree, frames[21]), "b9.bmp");
        EXPECT_EQ(TreeItemText(tree, frames[22]), "b10.bmp");
        EXPECT_EQ(TreeSelection(tree), frames[22]);
        QuitWithoutSaving(main);
    });
}

TEST_F(EditingTest, DeleteTakesOutAFrameOrAfterAskingAnAnimation) {
    quenfrel::test::WriteBmpFile(folder / "a.bmp", Picture(4, 4, 0x0000FF), 24);
    HWND main = nullptr, tree = nullptr;
    HTREEITEM walk = nullptr;
    std::vector<HTREEITEM> frames;
    const auto askThenAnswer = [&](int answer) {
        driver.Then([answer](HWND question) {
            const BoxContents contents = ReadBox(question);
            EXPECT_EQ(contents.text, "Delete the animation \"Walk (12)\" and its 2 frames?");
            EXPECT_EQ(contents.icon, SystemIcon(IDI_QUESTION));
            Click(question, answer);
        });
        ::SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(walk));
        TypeKey(VK_DELETE, false);
    };
    CMainDlg dialog;
    RunMain(dialog, [&](HWND window) {
        main = window;
        tree = ::GetDlgItem(main, IDC_TREE);
        AddAnimation(main, "Walk", "12");
        AddImage(main, folder / "a.bmp");
        AddImage(main, folder / "a.bmp");
        AddImage(main, folder / "a.bmp");
        AddAnimation(main, "Run", "3");
        walk = TopItems(tree).at(0);
        frames = ChildItems(tree, walk);
        ASSERT_EQ(frames.size(), 3u);
        RunSteps({
            [&] {
                // A frame goes without a question.
                ::SetFocus(tree);
                ::SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET,
                               reinterpret_cast<LPARAM>(frames[1]));
                TypeKey(VK_DELETE, false);
            },
            [&] {
                EXPECT_EQ(ChildItems(tree, walk), (std::vector<HTREEITEM>{frames[0], frames[2]}));
                // The tree selects another item, and the preview shows it.
                const HTREEITEM now = TreeSelection(tree);
                ASSERT_NE(now, nullptr);
                EXPECT_NE(now, frames[1]);
                const auto shown = reinterpret_cast<HBITMAP>(
                    ::SendMessageA(::GetDlgItem(main, IDC_PREVIEW), STM_GETIMAGE, IMAGE_BITMAP, 0));
                if (now == walk) {
                    EXPECT_EQ(shown, nullptr);
                } else {
                    EXPECT_EQ(shown, static_cast<HBITMAP>(FrameAt(tree, now).hBitmap));
                }
                // An animation asks, naming it: No keeps it...
                askThenAnswer(IDNO);
            },
            [&] {
                EXPECT_EQ(TopItems(tree).size(), 2u);
                askThenAnswer(IDYES);  // ...and Yes takes it with its frames.
            },
            [&] {
                ASSERT_EQ(TopItems(tree).size(), 1u);
                EXPECT_EQ(TreeItemText(tree, TopItems(tree)[0]), "Run (3)");
                QuitWithoutSaving(main);
            },
        });
    });
}

TEST_F(EditingTest, CtrlWithTheArrowKeysNudgesLikeTheButtonsAndTheArrowsStayTheTrees) {
    quenfrel::test::WriteBmpFile(folder / "a.bmp", Picture(44, 61, 0x0000FF), 24);
    struct Key {
        WORD key;
        int button;
    };
    const Key keys[] = {{VK_LEFT, IDC_NUDGE_LEFT},
                        {VK_RIGHT, IDC_NUDGE_RIGHT},
                        {VK_UP, IDC_NUDGE_UP},
                        {VK_DOWN, IDC_NUDGE_DOWN}};
    HWND main = nullptr, tree = nullptr;
    std::vector<HTREEITEM> frames;
    FrameInfo* frame = nullptr;
    int x = 0, y = 0, dx = 0, dy = 0;
    CMainDlg dialog;
    RunMain(dialog, [&](HWND window) {
        main = window;
        tree = ::GetDlgItem(main, IDC_TREE);
        AddAnimation(main, "Walk", "1");
        AddImage(main, folder / "a.bmp");
        AddImage(main, folder / "a.bmp");
        frames = ChildItems(tree, TopItems(tree)[0]);
        frame = &FrameAt(tree, frames[1]);
        ::SetFocus(tree);
        std::vector<std::function<void()>> steps;
        for (const Key& key : keys) {
            // The button moves the center one way; Ctrl with the arrow once more.
            steps.push_back([&, key] {
                x = frame->centerX;
                y = frame->centerY;
                Click(main, key.button);
                dx = frame->centerX - x;
                dy = frame->centerY - y;
                EXPECT_NE(dx * dx + dy * dy, 0);
                TypeKey(key.key, true);
            });
            steps.push_back([&, key] {
                EXPECT_EQ(frame->centerX, x + 2 * dx) << key.key;
                EXPECT_EQ(frame->centerY, y + 2 * dy) << key.key;
                EXPECT_EQ(TreeSelection(tree), frames[1]);
                EXPECT_EQ(ItemText(main, IDC_CENTER_X),
                          "Center X: " + std::to_string(frame->centerX));
            });
        }
        // Up alone is the tree's: the frame before is selected, no center moves.
        steps.push_back([&] {
            y = frame->centerY;
            ::SetFocus(tree);  // the buttons took it when clicked
            TypeKey(VK_UP, false);
        });
        steps.push_back([&] {
            EXPECT_EQ(TreeSelection(tree), frames[0]);
            EXPECT_EQ(frame->centerY, y);
            QuitWithoutSaving(main);
        });
        RunSteps(std::move(steps));
    });
}

TEST_F(EditingTest, QuitOnAChangedProjectAsksAndCancelKeepsTheWindowOpen) {
    bool openAfterCancel = false, openAfterCancelledSave = false;
    CMainDlg dialog;
    const INT_PTR result = RunMain(dialog, [&](HWND main) {
        AddAnimation(main, "Walk", "1");
        driver.Then([](HWND question) {
            const BoxContents contents = ReadBox(question);
            EXPECT_EQ(contents.text, "Save changes to the project?");
            EXPECT_EQ(contents.icon, SystemIcon(IDI_QUESTION));
            EXPECT_EQ(contents.caption, AfxGetAppName());
            for (int button : {IDYES, IDNO, IDCANCEL})
                EXPECT_NE(::GetDlgItem(question, button), nullptr) << button;
            Click(question, IDCANCEL);
        });
        Click(main, IDCANCEL);
        openAfterCancel = ::IsWindowVisible(main) != FALSE;
        // The close box asks as well; Yes with the save dialog cancelled stays too.
        driver.Then([](HWND question) { Click(question, IDYES); });
        driver.Then([](HWND save) {
            EXPECT_EQ(ItemText(save, 0x470), "Projects (*.json)");
            Click(save, IDCANCEL);
        });
        ::SendMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
        Pump();
        openAfterCancelledSave = ::IsWindowVisible(main) != FALSE;
        QuitWithoutSaving(main);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(openAfterCancel);
    EXPECT_TRUE(openAfterCancelledSave);
}

// The onion skin: the frame before shows faintly where the selected frame is
// transparent, at its own offset from the shared center.
TEST_F(EditingTest, OnionSkinShowsTheFrameBeforeFaintlyUnderTheSelectedOne) {
    quenfrel::test::WriteBmpFile(folder / "red.bmp", Picture(20, 20, 0x0000FF), 24);
    Picture blue(20, 20, 0xFF0000);
    for (int x = 0; x < 20; ++x) blue.at(x, 10) = 0xFFFFFF;  // a transparent row
    quenfrel::test::WriteBmpFile(folder / "blue.bmp", blue, 24);
    CMainDlg dialog;
    RunMain(dialog, [&](HWND main) {
        AddAnimation(main, "Walk", "1");
        AddImage(main, folder / "red.bmp");
        AddImage(main, folder / "blue.bmp");
        for (int i = 0; i < 8; ++i) Click(main, IDC_NUDGE_LEFT);  // blue: 8 pixels left
        // Offsets from the center: red covers x -10..9, blue -18..1; rows -10..9.
        const Screenshot plain = Shoot(main);
        EXPECT_EQ(at(plain, -14, -5), 0xFF0000u);
        EXPECT_NE(at(plain, 6, -5), 0x0000FFu);  // red isn't shown

        Click(main, IDC_ONION_SKIN);
        EXPECT_EQ(::IsDlgButtonChecked(main, IDC_ONION_SKIN), BST_CHECKED);
        const Screenshot onion = Shoot(main);
        EXPECT_EQ(at(onion, -14, -5), 0xFF0000u);  // blue alone
        EXPECT_EQ(at(onion, -4, -5), 0xFF0000u);   // blue over red
        for (const COLORREF faint : {at(onion, 6, -5), at(onion, -4, 0)}) {
            // Red alone, and red under blue's transparent row: faint red.
            EXPECT_EQ(GetRValue(faint), 255);
            EXPECT_GT(GetGValue(faint), 120);
            EXPECT_LT(GetGValue(faint), 230);
            EXPECT_EQ(GetGValue(faint), GetBValue(faint));
        }
        EXPECT_EQ(at(onion, -14, 0), 0xFFFFFFu);  // blue's transparent row over nothing

        // The first frame has none before it; unchecked, the frame shows alone again.
        HWND tree = ::GetDlgItem(main, IDC_TREE);
        const std::vector<HTREEITEM> frames = ChildItems(tree, TopItems(tree)[0]);
        ::SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(frames[0]));
        EXPECT_EQ(at(Shoot(main), -14, -5), at(plain, -14, -20));  // the window's ground
        ::SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(frames[1]));
        Click(main, IDC_ONION_SKIN);
        EXPECT_EQ(at(Shoot(main), 6, -5), at(plain, 6, -5));
        QuitWithoutSaving(main);
    });
}

// Play shows the selected animation's frames in turn on the crosshair, ten a
// second, until it is pressed again or another item is selected.
TEST_F(EditingTest, PlayChangesThePreviewOverTimeAndStops) {
    quenfrel::test::WriteBmpFile(folder / "red.bmp", Picture(20, 20, 0x0000FF), 24);
    quenfrel::test::WriteBmpFile(folder / "blue.bmp", Picture(20, 20, 0xFF0000), 24);
    quenfrel::test::WriteBmpFile(folder / "green.bmp", Picture(20, 20, 0x00FF00), 24);
    CMainDlg dialog;
    RunMain(dialog, [&](HWND main) {
        HWND tree = ::GetDlgItem(main, IDC_TREE);
        AddAnimation(main, "Walk", "1");
        AddImage(main, folder / "red.bmp");
        AddImage(main, folder / "blue.bmp");
        AddImage(main, folder / "green.bmp");
        const HTREEITEM walk = TopItems(tree)[0];
        ::SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(walk));
        const auto sample = [&] { return at(Shoot(main), 0, 0); };

        Click(main, IDC_PLAY);
        EXPECT_EQ(ItemText(main, IDC_PLAY), "Stop");
        std::vector<COLORREF> seen;
        const DWORD start = ::GetTickCount();
        for (int i = 0; i < 12; ++i) {
            Pump(50);
            const COLORREF colour = sample();
            if (seen.empty() || seen.back() != colour) seen.push_back(colour);
        }
        const DWORD elapsed = ::GetTickCount() - start;
        // In order, round and round: red, blue, green, red...
        ASSERT_GE(seen.size(), 3u) << elapsed << " ms";
        const std::vector<COLORREF> order = {0x0000FF, 0xFF0000, 0x00FF00};
        const auto first = std::find(order.begin(), order.end(), seen[0]);
        ASSERT_NE(first, order.end()) << seen[0];
        for (std::size_t i = 0; i < seen.size(); ++i)
            EXPECT_EQ(seen[i], order[(std::size_t(first - order.begin()) + i) % 3]) << i;

        Click(main, IDC_PLAY);  // stops, and shows the selection again: the animation, no frame
        EXPECT_EQ(ItemText(main, IDC_PLAY), "Play");
        const COLORREF stopped = sample();
        Pump(300);
        EXPECT_EQ(sample(), stopped);
        EXPECT_EQ(::SendMessageA(::GetDlgItem(main, IDC_PREVIEW), STM_GETIMAGE, IMAGE_BITMAP, 0),
                  0);

        // Another item selected stops it as well, and shows that item.
        Click(main, IDC_PLAY);
        Pump(150);
        const std::vector<HTREEITEM> frames = ChildItems(tree, walk);
        ::SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(frames[1]));
        EXPECT_EQ(ItemText(main, IDC_PLAY), "Play");
        Pump(300);
        EXPECT_EQ(sample(), 0xFF0000u);
        QuitWithoutSaving(main);
    });
}
