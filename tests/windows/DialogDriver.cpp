/*
 * Drives modal windows on the thread that shows them. CbtProc queues each newly activated dialog
 * and starts a timer; TimerProc then calls RunNext, which pairs the oldest waiting window with the
 * oldest queued action. The hook covers only the constructing thread, so create the driver there
 * before a dialog opens. Actions use the free functions to read and operate controls through
 * window messages.
 */
#include "DialogDriver.h"

#include <cstdio>
#include <cstdlib>
#include <map>

namespace {
// The Win32 callbacks carry no user pointer, so they reach the driver through this, one live
// driver at a time.
DialogDriver* g_driver = nullptr;
// QUENFREL_DRIVER_TRACE=1 prints each window as it opens and each action.
const bool g_trace = std::getenv("QUENFREL_DRIVER_TRACE") != nullptr;
std::map<UINT_PTR, std::function<void()>>& LaterSteps() {
    static std::map<UINT_PTR, std::function<void()>> steps;
    return steps;
}
void CALLBACK LaterProc(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    auto found = LaterSteps().find(id);
    if (found == LaterSteps().end()) return;
    // Taken out of the map before it runs, because the step may call Later or enter a modal loop
    // where other steps fire.
    auto step = std::move(found->second);
    LaterSteps().erase(found);
    step();
}
}  // namespace

DialogDriver::DialogDriver() {
    g_driver = this;
    hook_ = ::SetWindowsHookExA(WH_CBT, CbtProc, nullptr, ::GetCurrentThreadId());
}

DialogDriver::~DialogDriver() {
    ::UnhookWindowsHookEx(hook_);
    g_driver = nullptr;
}

DialogDriver& DialogDriver::Then(Action action) {
    actions_.push_back(std::move(action));
    return *this;
}

void DialogDriver::Later(std::function<void()> step, UINT delayMs) {
    // Without a window the timer gets a fresh id, used as the map key. It fires only when this
    // thread dispatches messages, so the step is stored in time.
    const UINT_PTR id = ::SetTimer(nullptr, 0, delayMs, LaterProc);
    LaterSteps()[id] = std::move(step);
}

LRESULT CALLBACK DialogDriver::CbtProc(int code, WPARAM wParam, LPARAM lParam) {
    if (g_driver && code == HCBT_ACTIVATE) {
        HWND window = reinterpret_cast<HWND>(wParam);
        if (g_trace)
            std::fprintf(stderr, "driver: activated %s \"%s\"\n", ClassOf(window).c_str(),
                         TextOf(window).c_str());
        // A dialog is activated again when a box above it closes; only its first insert succeeds,
        // so it takes no second action.
        if (ClassOf(window) == "#32770" && g_driver->seen_.insert(window).second) {
            g_driver->opened_.push_back(window);
            ::SetTimer(nullptr, 0, 30, TimerProc);
        }
    } else if (g_driver && code == HCBT_DESTROYWND) {
        // Windows may reuse a handle, and a new dialog under an old one must count as unseen.
        g_driver->seen_.erase(reinterpret_cast<HWND>(wParam));
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

void CALLBACK DialogDriver::TimerProc(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    if (g_driver) g_driver->RunNext();
}

void DialogDriver::RunNext() {
    if (opened_.empty()) return;
    HWND window = opened_.front();
    opened_.pop_front();
    if (!::IsWindow(window)) return;
    if (actions_.empty()) {
        const BoxContents box = ReadBox(window);
        unexpected.push_back(box.caption + ": " + box.text);
        ::PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    if (g_trace) std::fprintf(stderr, "driver: acting on \"%s\"\n", TextOf(window).c_str());
    // Removed before the call, since the action may open another dialog whose modal loop enters
    // RunNext again.
    Action action = std::move(actions_.front());
    actions_.pop_front();
    action(window);
}

std::string ClassOf(HWND window) {
    char name[256] = {};
    ::GetClassNameA(window, name, sizeof name);
    return name;
}

std::string TextOf(HWND window) {
    const int length = ::GetWindowTextLengthA(window);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    ::GetWindowTextA(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::string ItemText(HWND dialog, int id) {
    return TextOf(::GetDlgItem(dialog, id));
}

RECT ClientRectOf(HWND control) {
    RECT rect;
    ::GetWindowRect(control, &rect);
    ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

BoxContents ReadBox(HWND box) {
    BoxContents contents;
    contents.caption = TextOf(box);
    contents.owner = ::GetWindow(box, GW_OWNER);
    for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (ClassOf(child) != "Static") continue;
        const LONG style = ::GetWindowLongA(child, GWL_STYLE);
        // SS_ICON is a value, not a flag: it is 3, so a bare bit test would also match SS_CENTER
        // (1) and SS_RIGHT (2).
        if ((style & SS_TYPEMASK) == SS_ICON) {
            contents.icon = reinterpret_cast<HICON>(::SendMessageA(child, STM_GETICON, 0, 0));
        } else {
            contents.text += TextOf(child);
        }
    }
    return contents;
}

HICON SystemIcon(LPCSTR id) {
    return ::LoadIconA(nullptr, id);
}

// Returns only after the handler finishes, including any modal dialog it opens, so queue that
// dialog's action first. Without such a control, the dialog gets the command directly.
void Click(HWND dialog, int id) {
    HWND button = ::GetDlgItem(dialog, id);
    if (button) {
        ::SendMessageA(button, BM_CLICK, 0, 0);
    } else {
        ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    }
}

void Type(HWND dialog, int id, const std::string& text) {
    ::SendMessageA(::GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

HWND FileNameField(HWND fileDialog) {
    // The name field is an edit inside control 0x47C (a combo box, or under Wine
    // a ComboBoxEx32 holding one), or else the plain edit 0x480.
    if (HWND combo = ::GetDlgItem(fileDialog, 0x47C)) {
        struct Search {
            static BOOL CALLBACK Visit(HWND child, LPARAM found) {
                // The enumeration also visits nested children, so a deeper edit is found; FALSE
                // stops at the first.
                if (ClassOf(child) != "Edit") return TRUE;
                *reinterpret_cast<HWND*>(found) = child;
                return FALSE;
            }
        };
        HWND edit = nullptr;
        ::EnumChildWindows(combo, Search::Visit, reinterpret_cast<LPARAM>(&edit));
        if (edit) return edit;
    }
    return ::GetDlgItem(fileDialog, 0x480);
}

// The name is set before OK is posted, and the call returns before the dialog acts on it. A second
// name must therefore wait, for example through Later.
void ChooseFile(HWND fileDialog, const std::string& path) {
    ::SendMessageA(FileNameField(fileDialog), WM_SETTEXT, 0,
                   reinterpret_cast<LPARAM>(path.c_str()));
    ::PostMessageA(fileDialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(fileDialog, IDOK)));
}
