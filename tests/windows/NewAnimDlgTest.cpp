// The Add New Animation dialog: its defaults, and how OK judges the block number.
#include "WindowTest.h"

#include <cstdlib>
#include "framework/MessageBox.h"
#include "res/resource.h"
#include "ui/NewAnimDlg.h"

// The same main window opens the dialog twice, so "Walk" typed in the first pass would show up in
// the second if it were kept anywhere. Each handler is queued before DoModal, which returns only
// once the handler has ended the dialog.
TEST_F(WindowTest, NewAnimationDialogOpensWithDefaultsOwnedByTheMainWindow) {
    CMainDlg main;
    RunMain(main, [&](HWND mainWindow) {
        for (int opening = 0; opening < 2; ++opening) {
            driver.Then([&](HWND dialog) {
                EXPECT_EQ(TextOf(dialog), "Add New Animation");
                EXPECT_EQ(ItemText(dialog, IDC_ANIM_NAME), "Anim");
                EXPECT_EQ(ItemText(dialog, IDC_BLOCK_NUMBER), "0");
                EXPECT_EQ(::GetFocus(), ::GetDlgItem(dialog, IDC_ANIM_NAME));
                EXPECT_EQ(::GetWindow(dialog, GW_OWNER), mainWindow);
                EXPECT_FALSE(::IsWindowEnabled(mainWindow));
                RECT inner, outer;  // centred over the main window
                ::GetWindowRect(dialog, &inner);
                ::GetWindowRect(mainWindow, &outer);
                // The sum of two opposite edges is twice the centre, which keeps the comparison in
                // integers. A difference of 1 is half a pixel, the least possible when the two
                // widths differ by an odd number.
                EXPECT_LE(std::abs((inner.left + inner.right) - (outer.left + outer.right)), 1);
                EXPECT_LE(std::abs((inner.top + inner.bottom) - (outer.top + outer.bottom)), 1);
                Type(dialog, IDC_ANIM_NAME, "Walk");  // not remembered by the next opening
                Click(dialog, IDCANCEL);
            });
            CNewAnimDlg dialog;
            EXPECT_EQ(dialog.DoModal(), IDCANCEL);
            // "Walk" was typed before Cancel, so the getters show that cancelling leaves the
            // defaults in place.
            EXPECT_EQ(dialog.GetName(), "Anim");
            EXPECT_EQ(dialog.GetBlockNumber(), 0);
            EXPECT_TRUE(::IsWindowEnabled(mainWindow));
        }
        Click(mainWindow, IDCANCEL);
    });
}

namespace {

struct BlockCase {
    std::string text;
    bool accepted;
    // What GetBlockNumber must give after OK. Refused rows hold 0, the default the dialog keeps.
    int value;
};

// Blanks around the number, one sign and leading zeros are accepted, and numbers out of range are
// clamped: "2147483648" gives 2147483647. A signed zero is refused although "0" and "000" pass.
// The smallest int is written as a subtraction because 2147483648 doesn't fit an int literal.
const BlockCase kBlockCases[] = {
    {"42", true, 42},
    {"  \t 17", true, 17},
    {"17 \t  ", true, 17},
    {"-5", true, -5},
    {"+8", true, 8},
    {"0", true, 0},
    {"000", true, 0},
    {"007", true, 7},
    {"2147483647", true, 2147483647},
    {"2147483648", true, 2147483647},
    {"99999999999999999999", true, 2147483647},
    {"-2147483648", true, -2147483647 - 1},
    {"-2147483649", true, -2147483647 - 1},
    {"1" + std::string(30, ' ') + "x", true, 1},  // the x is the 32nd character
    {std::string(31, '0') + "12", true, 0},       // judged by its first 31 characters
    {"+0", false, 0},
    {"-0", false, 0},
    {"12abc", false, 0},
    {"12 3", false, 0},
    {"abc", false, 0},
    {"", false, 0},
    {"   ", false, 0},
    {"0x10", false, 0},
    {"- 5", false, 0},
    {"1" + std::string(29, ' ') + "x", false, 0},  // the x is the 31st character
};

}  // namespace

TEST_F(WindowTest, BlockNumberIsJudgedWhenOkIsPressed) {
    for (const BlockCase& c : kBlockCases) {
        SCOPED_TRACE("block number \"" + c.text + "\"");
        // Set only by the message box handler, so it proves that the box really appeared.
        bool rejected = false;
        driver.Then([&](HWND dialog) {
            HWND block = ::GetDlgItem(dialog, IDC_BLOCK_NUMBER);
            Type(dialog, IDC_BLOCK_NUMBER, c.text);
            Type(dialog, IDC_ANIM_NAME, "Walk");
            if (!c.accepted) {
                // Queued before OK is clicked, because the checks after the click rely on the box
                // having been answered already.
                driver.Then([&](HWND box) {
                    rejected = true;
                    const BoxContents contents = ReadBox(box);
                    EXPECT_EQ(contents.text, "Please enter an integer.");
                    EXPECT_EQ(contents.caption, AfxGetAppName());
                    EXPECT_EQ(contents.icon, SystemIcon(IDI_EXCLAMATION));
                    EXPECT_EQ(contents.owner, dialog);
                    Click(box, IDOK);
                });
            }
            Click(dialog, IDOK);
            // An accepted OK ends the dialog, so the checks below hold for refused numbers only.
            if (c.accepted) return;
            // The dialog stays open, the field keeps its text, focused and wholly selected.
            EXPECT_TRUE(::IsWindowVisible(dialog));
            EXPECT_EQ(::GetFocus(), block);
            // For the empty text both ends must be 0. Starting at 1 makes the check fail if the
            // message fills in nothing.
            DWORD first = 1, last = 0;
            ::SendMessageA(block, EM_GETSEL, reinterpret_cast<WPARAM>(&first),
                           reinterpret_cast<LPARAM>(&last));
            EXPECT_EQ(first, 0u);
            EXPECT_EQ(last, c.text.size());
            EXPECT_EQ(TextOf(block), c.text);
            Click(dialog, IDCANCEL);
        });
        CNewAnimDlg dialog;
        const INT_PTR result = dialog.DoModal();
        if (c.accepted) {
            EXPECT_EQ(result, IDOK);
            EXPECT_EQ(dialog.GetBlockNumber(), c.value);
            EXPECT_EQ(dialog.GetName(), "Walk");
        } else {
            EXPECT_TRUE(rejected);
            EXPECT_EQ(result, IDCANCEL);
            EXPECT_EQ(dialog.GetName(), "Anim");  // the name isn't read after a rejection
            EXPECT_EQ(dialog.GetBlockNumber(), 0);
        }
    }
}

// Each way starts from the block number 12 and an emptied name, both different from the defaults,
// so the getters tell whether the fields were read.
TEST_F(WindowTest, EnterInEitherEditPressesOkAndEscapeCancelAndTheCloseBoxReadNothing) {
    struct Way {
        const char* name;
        // Runs inside the open dialog and has to end it, or DoModal wouldn't return.
        std::function<void(HWND)> end;
        INT_PTR result;
    };
    // The id is captured by value because the handler runs after enterIn has returned. The key is
    // posted rather than sent: a dialog's keyboard handling sees only messages taken from the
    // queue.
    auto enterIn = [](int id) {
        return [id](HWND dialog) {
            ::SetFocus(::GetDlgItem(dialog, id));
            ::PostMessageA(::GetFocus(), WM_KEYDOWN, VK_RETURN, 0x001C0001);
        };
    };
    const Way ways[] = {
        {"Enter in the name", enterIn(IDC_ANIM_NAME), IDOK},
        {"Enter in the block number", enterIn(IDC_BLOCK_NUMBER), IDOK},
        {"Escape", [](HWND) { ::PostMessageA(::GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0x00010001); },
         IDCANCEL},
        {"Cancel", [](HWND dialog) { Click(dialog, IDCANCEL); }, IDCANCEL},
        {"close box", [](HWND dialog) { ::PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); },
         IDCANCEL},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        driver.Then([&](HWND dialog) {
            Type(dialog, IDC_BLOCK_NUMBER, "12");
            Type(dialog, IDC_ANIM_NAME, "");
            way.end(dialog);
        });
        CNewAnimDlg dialog;
        EXPECT_EQ(dialog.DoModal(), way.result);
        const bool read = way.result == IDOK;
        EXPECT_EQ(dialog.GetBlockNumber(), read ? 12 : 0);
        EXPECT_EQ(dialog.GetName(), read ? "" : "Anim");  // an empty name is accepted
    }
}
