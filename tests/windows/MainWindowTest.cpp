// The main window right after start, its crosshair and preview placement, its
// labels, the ways to close it, its minimised icon, the help route and the
// font of its title-bar buttons.
#include "WindowTest.h"

#include <cstdlib>

#include <commctrl.h>
#include "res/resource.h"

using quenfrel::FrameInfo;

namespace {

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Gives left, top, right and bottom, such as "280,73,300,333", for the message of a failed
// comparison.
std::string Describe(const RECT& r) {
    std::string text = std::to_string(r.left);
    for (long value : {r.top, r.right, r.bottom}) text.append(",").append(std::to_string(value));
    return text;
}

// A frame with a size and the default center but no bitmap, which is enough for placement and
// labels. A 44 x 61 frame gets the center 22, -30: half of each side, truncated, with the vertical
// one negative.
FrameInfo Frame(int width, int height) {
    FrameInfo frame;
    frame.width = static_cast<std::int16_t>(width);
    frame.height = static_cast<std::int16_t>(height);
    quenfrel::SetDefaultCenter(frame);
    return frame;
}

}  // namespace

TEST_F(WindowTest, StartUpShowsEmptyProjectWithFocusedTreeAndCrosshair) {
    // Shows that the step below really ran. Without it, a start-up that opened no window would
    // skip every check inside and still pass.
    bool shown = false;
    // Registered first because InitInstance runs the window modally and returns only after the
    // click on Quit at the end of this step.
    driver.Then([&](HWND main) {
        shown = true;
        EXPECT_EQ(TextOf(main), "Quenfrel");
        HWND tree = ::GetDlgItem(main, IDC_TREE);
        EXPECT_EQ(ClassOf(tree), "SysTreeView32");
        EXPECT_EQ(::SendMessageA(tree, TVM_GETCOUNT, 0, 0), 0);
        EXPECT_EQ(::GetFocus(), tree);
        // A null image means that the preview holds no bitmap yet.
        EXPECT_EQ(::SendMessageA(::GetDlgItem(main, IDC_PREVIEW), STM_GETIMAGE, IMAGE_BITMAP, 0),
                  0);
        EXPECT_EQ(ItemText(main, IDC_CENTER_X), "Center X: 0");
        EXPECT_EQ(ItemText(main, IDC_CENTER_Y), "Center Y: 0");

        const RECT vertical = ClientRectOf(::GetDlgItem(main, IDC_CROSS_VERTICAL));
        const RECT horizontal = ClientRectOf(::GetDlgItem(main, IDC_CROSS_HORIZONTAL));
        EXPECT_TRUE(SameRect(vertical, RECT{280, 73, 300, 333})) << Describe(vertical);
        EXPECT_TRUE(SameRect(horizontal, RECT{156, 198, 416, 218})) << Describe(horizontal);
        // The preview's anchor hangs on the crosshair's place: 280 + 1 = 281 across and 198 + 13 =
        // 211 down. Moving either line in the template means changing the anchor too.
        EXPECT_EQ(PreviewAnchor.x, vertical.left + 1);
        EXPECT_EQ(PreviewAnchor.y, horizontal.top + 13);

        // Quit is the only default button; no control is OK.
        EXPECT_EQ(LOWORD(::SendMessageA(main, DM_GETDEFID, 0, 0)), IDCANCEL);
        EXPECT_EQ(::GetDlgItem(main, IDOK), nullptr);

        // Centred in the work area (the template puts it at 0, 0).
        RECT window, area;
        ::GetWindowRect(main, &window);
        ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
        // The sums are twice the centers, so a difference of 1 is half a pixel. A window 401 wide
        // in an area of 1024 starts at 311 and sums to 1023 against 1024.
        EXPECT_LE(std::abs((window.left + window.right) - (area.left + area.right)), 1);
        EXPECT_LE(std::abs((window.top + window.bottom) - (area.top + area.bottom)), 1);

        HICON icon = ::LoadIconA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINFRAME));
        EXPECT_NE(icon, nullptr);
        // Handles can be compared because LoadIconA returns the same shared handle each time the
        // resource is loaded. For the same reason the test doesn't destroy it.
        EXPECT_EQ(reinterpret_cast<HICON>(::SendMessageA(main, WM_GETICON, ICON_BIG, 0)), icon);
        EXPECT_EQ(reinterpret_cast<HICON>(::SendMessageA(main, WM_GETICON, ICON_SMALL, 0)), icon);
        Click(main, IDCANCEL);
    });
    // The whole start-up: InitInstance runs the window and returns FALSE.
    EXPECT_FALSE(theApp.InitInstance());
    EXPECT_TRUE(shown);
    // The application must not keep a pointer to a dialog whose run has ended.
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);
}

TEST_F(WindowTest, QuitEscapeCloseBoxAltF4AndEnterEndTheModalRun) {
    struct Way {
        const char* name;
        std::function<void(HWND)> close;
    };
    // The keys are posted, not sent, so that they pass through the modal loop, where dialog keys
    // such as Escape and Enter are translated. Enter ends the run with IDCANCEL as well, because
    // Quit is the default button. In the Alt+F4 value, bit 29 (0x20000000) says that Alt is down.
    const Way ways[] = {
        {"Quit", [](HWND main) { Click(main, IDCANCEL); }},
        {"Escape", [](HWND) { ::PostMessageA(::GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0x00010001); }},
        {"close box", [](HWND main) { ::PostMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"Alt+F4", [](HWND main) { ::PostMessageA(main, WM_SYSKEYDOWN, VK_F4, 0x203E0001); }},
        {"Enter with the tree focused",
         [](HWND) { ::PostMessageA(::GetFocus(), WM_KEYDOWN, VK_RETURN, 0x001C0001); }},
    };
    for (const Way& way : ways) {
        CMainDlg dialog;
        EXPECT_EQ(RunMain(dialog, way.close), IDCANCEL) << way.name;
    }
}

TEST_F(WindowTest, PlacePreviewPutsTheFrameCenterOnTheAnchor) {
    struct Case {
        FrameInfo frame;
        RECT expected;
    };
    // The expected corners follow from left = 281 - centerX and top = 211 - centerY - height. For
    // 44 x 61 with center 22, -30 that is 281 - 22 = 259 and 211 + 30 - 61 = 180. The size of the
    // control becomes the size of the frame.
    Case cases[] = {
        {Frame(44, 61), RECT{259, 180, 259 + 44, 180 + 61}},
        {Frame(1, 1), RECT{281, 210, 282, 211}},
        {Frame(10, 10), RECT{276, 206, 286, 216}},
    };
    FrameInfo farRight = Frame(20, 4);
    farRight.centerX = 300;  // left edge past the client area's
    CMainDlg dialog;
    RunMain(dialog, [&](HWND main) {
        HWND preview = ::GetDlgItem(main, IDC_PREVIEW);
        for (Case& c : cases) {
            dialog.PlacePreview(c.frame, FALSE);
            const RECT placed = ClientRectOf(preview);
            EXPECT_TRUE(SameRect(placed, c.expected)) << Describe(placed);
        }
        dialog.PlacePreview(farRight, TRUE);
        const RECT placed = ClientRectOf(preview);
        // 281 - 300 = -19: the position isn't clamped, so the preview may start outside the client
        // area.
        EXPECT_EQ(placed.left, -19);
        // The default vertical center of a frame 4 high is -2, which gives 211 + 2 - 4 = 209.
        EXPECT_EQ(placed.top, 211 - 0 - 4 + 2);
        Click(main, IDCANCEL);
    });
}

TEST_F(WindowTest, CenterLabelsShowTheSmallYAfterARefresh) {
    CMainDlg dialog;
    RunMain(dialog, [&](HWND main) {
        FrameInfo frame = Frame(44, 61);
        dialog.UpdateCenterLabels(frame);
        EXPECT_EQ(ItemText(main, IDC_CENTER_X), "Center X: 22");
        // Start-up shows "Center Y" with a capital and a refresh writes a small y. The two tests
        // pin both texts, so a change to either label shows up here.
        EXPECT_EQ(ItemText(main, IDC_CENTER_Y), "Center y: -30");
        // The ends of the 16-bit range: the labels must show the sign and all five digits.
        frame.centerX = -32768;
        frame.centerY = 32767;
        dialog.UpdateCenterLabels(frame);
        EXPECT_EQ(ItemText(main, IDC_CENTER_X), "Center X: -32768");
        EXPECT_EQ(ItemText(main, IDC_CENTER_Y), "Center y: 32767");
        Click(main, IDCANCEL);
    });
}

TEST(MinimizedIcon, IsCentredRoundingHalvesUpAndTruncatingTowardZero) {
    struct Case {
        RECT client;
        int expectedX, expectedY;
    };
    // The results follow (side - 32 + 1) / 2 with C++ division. A side of 100 gives 69 / 2 = 34,
    // 33 gives 2 / 2 = 1, and 0 gives -31 / 2 = -15.
    const Case cases[] = {
        {{0, 0, 100, 60}, 34, 14}, {{0, 0, 33, 33}, 1, 1}, {{0, 0, 32, 31}, 0, 0},
        {{0, 0, 0, 0}, -15, -15},  // a division rounding down would give -16
        {{0, 0, 2, 1}, -14, -15},
    };
    for (const Case& c : cases) {
        const POINT origin = MinimizedIconOrigin(c.client, 32, 32);
        EXPECT_EQ(origin.x, c.expectedX) << c.client.right;
        EXPECT_EQ(origin.y, c.expectedY) << c.client.bottom;
    }
}

TEST_F(WindowTest, MinimisedWindowPaintsItsIconAndDragsIt) {
    CMainDlg dialog;
    RunMain(dialog, [&](HWND main) {
        ::SendMessageA(main, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        // The redraw that follows runs the paint handler at once, so the window must already be
        // minimised for the icon to be what it draws.
        EXPECT_TRUE(::IsIconic(main));
        ::RedrawWindow(main, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
        EXPECT_EQ(reinterpret_cast<HICON>(::SendMessageA(main, WM_QUERYDRAGICON, 0, 0)),
                  dialog.m_hIcon);
        ::SendMessageA(main, WM_SYSCOMMAND, SC_RESTORE, 0);
        EXPECT_FALSE(::IsIconic(main));
        Click(main, IDCANCEL);
    });
}

// The system draws the title bar's minimise, maximise and close buttons as the
// Marlett glyphs of "0", "1" and "r": without that font they come out as letters.
TEST(TitleBar, ButtonsHaveTheSymbolFontTheirGlyphsComeFrom) {
    // CreateFontA succeeds even when the face isn't installed, as the system then picks another
    // font. The non-null handle proves little, so the face name and the glyphs are checked after
    // selecting it.
    HFONT font = ::CreateFontA(-16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SYMBOL_CHARSET,
                               OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                               DEFAULT_PITCH, "Marlett");
    ASSERT_NE(font, nullptr);
    HDC dc = ::CreateCompatibleDC(nullptr);
    // Kept so that it can be selected again: a font can't be deleted properly while it is still
    // selected into a device context.
    HGDIOBJ old = ::SelectObject(dc, font);
    char face[LF_FACESIZE] = {};
    ::GetTextFaceA(dc, LF_FACESIZE, face);
    // With GGI_MARK_NONEXISTING_GLYPHS, a character that the font lacks comes back as 0xFFFF,
    // which the loop at the end looks for.
    WORD glyphs[3] = {};
    ::GetGlyphIndicesW(dc, L"01r", 3, glyphs, GGI_MARK_NONEXISTING_GLYPHS);
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    ::DeleteObject(font);
    EXPECT_STREQ(face, "Marlett");
    for (WORD glyph : glyphs) EXPECT_NE(glyph, 0xFFFF);
}
