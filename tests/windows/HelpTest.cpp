// F1 follows the help route to the Windows help engine: the Help command, the
// application's OnHelp, and WinHelpA with the topic of the focused dialog. The
// test stands in for the help engine's window ("MS_WINHELP"), which WinHelpA
// hands each request to.
#include "WindowTest.h"
#include "framework/MessageBox.h"
#include "res/resource.h"
#include "ui/NewAnimDlg.h"

namespace {

struct HelpRequest {
    UINT command = 0;
    DWORD topic = 0;
    std::string file;
};

// Filled by HelpEngineProc and read by the tests. It is global because a window procedure has no
// object to keep it in.
std::vector<HelpRequest> g_requests;
// The reply to each request. FALSE makes WinHelpA fail, which is how a test gets the error box.
BOOL g_engineAnswers = TRUE;

LRESULT CALLBACK HelpEngineProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        const auto* bytes = static_cast<const unsigned char*>(data->lpData);
        HelpRequest request;
        // The request: size, command, data, reserved, offset of the file name, offset of data.
        const WORD command = *reinterpret_cast<const WORD*>(bytes + 2);
        // Size and command take two bytes each, data and reserved four each, so the fields start
        // at 0, 2, 4, 8 and 12.
        const LONG topic = *reinterpret_cast<const LONG*>(bytes + 4);
        const WORD fileOffset = *reinterpret_cast<const WORD*>(bytes + 12);
        request.command = command;
        request.topic = static_cast<DWORD>(topic);
        // The offset counts from the start of the block, and 0 means that no file is named. The
        // text is copied because the block is only valid while the message is handled.
        if (fileOffset) request.file = reinterpret_cast<const char*>(bytes + fileOffset);
        g_requests.push_back(request);
        return g_engineAnswers;
    }
    return ::DefWindowProcA(window, message, wParam, lParam);
}

// Must exist before F1 is pressed, since WinHelpA looks for a window of this class. The destructor
// removes the window but not the class, so a later RegisterClassA fails and CreateWindowA uses the
// class already registered.
class HelpEngine {
public:
    HelpEngine() {
        WNDCLASSA type{};
        type.lpfnWndProc = HelpEngineProc;
        type.hInstance = ::GetModuleHandleA(nullptr);
        type.lpszClassName = "MS_WINHELP";
        ::RegisterClassA(&type);
        window_ = ::CreateWindowA("MS_WINHELP", "help", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                  type.hInstance, nullptr);
        // Drops what an earlier test recorded, so counts start from zero.
        g_requests.clear();
    }
    ~HelpEngine() { ::DestroyWindow(window_); }

private:
    HWND window_;
};

std::string ExpectedHelpFile() {
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string file = path;
    // Only the last extension is replaced: "C:\t\a.exe" gives "C:\t\a.HLP".
    return file.substr(0, file.rfind('.')) + ".HLP";
}

// Posts to whichever window of this thread has the focus and returns before the key is handled.
// Callers therefore check the outcome in a later step.
void PressF1() {
    ::PostMessageA(::GetFocus(), WM_KEYDOWN, VK_F1, 0x003B0001);
}

// Presses F1 on the keyboard, with `modifier` held when it isn't 0. Unlike a
// posted key, this passes the system's own handling of F1 as well.
void TypeF1(WORD modifier) {
    // SendInput feeds the foreground window, not a chosen one, so the tests bring the main window
    // to the front first.
    auto key = [](WORD code, bool up) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = code;
        input.ki.wScan = static_cast<WORD>(::MapVirtualKeyA(code, MAPVK_VK_TO_VSC));
        input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        ::SendInput(1, &input, sizeof input);
    };
    // The modifier goes down before F1 and up after it, so it is held for the whole keystroke and
    // isn't left pressed for the next case.
    if (modifier) key(modifier, false);
    key(VK_F1, false);
    key(VK_F1, true);
    if (modifier) key(modifier, true);
}

}  // namespace

TEST_F(WindowTest, F1AsksTheHelpEngineForTheFocusedDialogsTopic) {
    HelpEngine engine;
    g_engineAnswers = TRUE;
    CMainDlg main;
    RunMain(main, [&](HWND mainWindow) {
        PressF1();
        // The posted key is still in the queue here; the check has to wait until the message loop
        // has handled it.
        DialogDriver::Later([&, mainWindow] {
            ASSERT_EQ(g_requests.size(), 1u);
            // Set up before DoModal, which doesn't return until the dialog has been closed by this
            // very step.
            driver.Then([&](HWND dialog) {
                PressF1();
                DialogDriver::Later([&, dialog] { Click(dialog, IDCANCEL); });
            });
            CNewAnimDlg dialog;
            dialog.DoModal();
            Click(mainWindow, IDCANCEL);
        });
    });
    ASSERT_EQ(g_requests.size(), 2u);
    EXPECT_EQ(g_requests[0].command, static_cast<UINT>(HELP_CONTEXT));
    // The topic is the dialog's resource number plus 0x20000, so the main window and the Add New
    // Animation dialog ask for different topics.
    EXPECT_EQ(g_requests[0].topic, 0x20000u + IDD_MAIN);
    EXPECT_EQ(g_requests[0].file, ExpectedHelpFile());
    EXPECT_EQ(g_requests[1].command, static_cast<UINT>(HELP_CONTEXT));
    EXPECT_EQ(g_requests[1].topic, 0x20000u + IDD_NEW_ANIM);
}

TEST_F(WindowTest, HelpEngineThatFailsGivesFailedToLaunchHelp) {
    HelpEngine engine;
    g_engineAnswers = FALSE;
    CMainDlg main;
    RunMain(main, [&](HWND mainWindow) {
        // Registered before the key is posted, so that the step is waiting when the box opens.
        driver.Then([&, mainWindow](HWND box) {
            const BoxContents contents = ReadBox(box);
            EXPECT_EQ(contents.text, "Failed to launch help.");
            EXPECT_EQ(contents.icon, SystemIcon(IDI_EXCLAMATION));
            EXPECT_EQ(contents.caption, AfxGetAppName());
            Click(box, IDOK);
            // The box runs its own modal loop inside the main window's, so the main window is
            // cancelled only after the box has been dealt with.
            DialogDriver::Later([mainWindow] { Click(mainWindow, IDCANCEL); });
        });
        PressF1();
    });
    EXPECT_EQ(g_requests.size(), 1u);
    // The flag outlives this test, so it is put back for the others.
    g_engineAnswers = TRUE;
}

TEST_F(WindowTest, F1OnTheKeyboardAsksOnceAndNotWithShiftCtrlOrAlt) {
    HelpEngine engine;
    g_engineAnswers = TRUE;
    struct Case {
        const char* name;
        WORD modifier;
        // Expected requests for each of the two dialogs: plain F1 gives 2 * 1 in all, and a held
        // modifier 2 * 0.
        std::size_t requests;
    };
    const Case cases[] = {{"F1", 0, 1},
                          {"Shift+F1", VK_SHIFT, 0},
                          {"Ctrl+F1", VK_CONTROL, 0},
                          {"Alt+F1", VK_MENU, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The engine lives through all the cases, so each one clears the requests of the one
        // before.
        g_requests.clear();
        CMainDlg main;
        RunMain(main, [&](HWND mainWindow) {
            ::SetForegroundWindow(mainWindow);
            TypeF1(c.modifier);
            // In the Add New Animation dialog as well.
            DialogDriver::Later(
                [&, mainWindow] {
                    driver.Then([&](HWND dialog) {
                        TypeF1(c.modifier);
                        DialogDriver::Later([dialog] { Click(dialog, IDCANCEL); }, 100);
                    });
                    CNewAnimDlg dialog;
                    dialog.DoModal();
                    Click(mainWindow, IDCANCEL);
                },
                100);
        });
        // Has to stop the test on a mismatch, because the lines below index the first two
        // requests.
        ASSERT_EQ(g_requests.size(), 2 * c.requests);
        for (const HelpRequest& request : g_requests)
            EXPECT_EQ(request.command, UINT{HELP_CONTEXT});
        if (c.requests) {
            EXPECT_EQ(g_requests[0].topic, 0x20000u + IDD_MAIN);
            EXPECT_EQ(g_requests[1].topic, 0x20000u + IDD_NEW_ANIM);
        }
    }
}

TEST_F(WindowTest, ShiftF1InAMessageBoxAsksNothingEither) {
    // A message box hands F1 on to its owner as WM_HELP.
    HelpEngine engine;
    g_engineAnswers = TRUE;
    CMainDlg main;
    RunMain(main, [&](HWND mainWindow) {
        ::SetForegroundWindow(mainWindow);
        driver.Then([](HWND box) {
            TypeF1(VK_SHIFT);
            DialogDriver::Later([box] { Click(box, IDOK); }, 100);
        });
        // Returns only when the step above has closed the box, so the main window is cancelled
        // after the key was typed.
        AfxMessageBox("Not implemented yet!");
        Click(mainWindow, IDCANCEL);
    });
    EXPECT_TRUE(g_requests.empty());
}
