// Not a test: the scene of the README's picture. scripts/screenshot-window.sh
// runs it (it is disabled otherwise): the main window with an animation of two
// frames added through the real dialogs, the second over the first in the
// onion skin, held open for a few seconds.
#include <cstdlib>

#include "Fixtures.h"
#include "WindowTest.h"
#include "res/resource.h"
#include "tests/support/TempFolder.h"

using quenfrel::test::Picture;

namespace {

// A small figure: head, body, arms and legs on a white ground; `step` moves
// the legs apart.
Picture Figure(int step) {
    Picture picture(44, 61);
    auto fill = [&](int left, int top, int right, int bottom, std::uint32_t colour) {
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) picture.at(x, y) = colour;
    };
    for (int y = 2; y < 16; ++y)
        for (int x = 15; x < 29; ++x)
            if ((x - 21.5) * (x - 21.5) + (y - 8.5) * (y - 8.5) < 49) picture.at(x, y) = 0x60A0F0;
    fill(14, 17, 30, 38, 0x2040C0);  // body
    fill(6, 18, 13, 36, 0x60A0F0);   // arms
    fill(31, 18, 38, 36, 0x60A0F0);
    fill(15 - step, 39, 21 - step, 60, 0x404040);  // legs
    fill(23 + step, 39, 29 + step, 60, 0x404040);
    return picture;
}

}  // namespace

TEST_F(WindowTest, DISABLED_ScreenshotScene) {
    quenfrel::test::TempFolder folder;
    quenfrel::test::WriteBmpFile(folder / "walk1.bmp", Figure(0), 24);
    quenfrel::test::WriteBmpFile(folder / "walk2.bmp", Figure(6), 24);
    const char* seconds = std::getenv("QUENFREL_SCENE_SECONDS");
    const UINT hold = static_cast<UINT>((seconds ? std::atoi(seconds) : 5) * 1000);
    CMainDlg dialog;
    RunMain(dialog, [&](HWND main) {
        driver.Then([](HWND add) {
            Type(add, IDC_ANIM_NAME, "Walk");
            Type(add, IDC_BLOCK_NUMBER, "12");
            Click(add, IDOK);
        });
        Click(main, IDC_ADD_ANIMATION);
        driver.Then([&](HWND open) {
            ChooseFile(open, folder.path().string());
            DialogDriver::Later([open] { ChooseFile(open, "\"walk1.bmp\" \"walk2.bmp\""); }, 200);
        });
        Click(main, IDC_ADD_IMAGE);
        for (int i = 0; i < 4; ++i) Click(main, IDC_NUDGE_LEFT);
        Click(main, IDC_NUDGE_UP);
        Click(main, IDC_NUDGE_UP);
        Click(main, IDC_ONION_SKIN);
        DialogDriver::Later([this, main] { QuitWithoutSaving(main); }, hold);
    });
}
