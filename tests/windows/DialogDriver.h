// Answers the program's modal windows as a user would. A CBT hook sees each
// dialog or message box (class "#32770") as it becomes active; a moment later,
// from a timer inside that window's own modal loop, the next queued action is
// run with the window's handle. A window that opens with no action queued is
// recorded as unexpected and cancelled, so a test fails instead of hanging.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

class DialogDriver {
public:
    using Action = std::function<void(HWND window)>;

    DialogDriver();
    ~DialogDriver();
    DialogDriver(const DialogDriver&) = delete;
    DialogDriver& operator=(const DialogDriver&) = delete;

    // Queues the action for the next window that opens.
    DialogDriver& Then(Action action);
    // Runs `step` from a timer of the running modal loop, after the messages queued so far.
    static void Later(std::function<void()> step, UINT delayMs = 30);

    // Captions and texts of windows that opened without an action waiting for them.
    std::vector<std::string> unexpected;
    std::size_t PendingActions() const { return actions_.size(); }

private:
    static LRESULT CALLBACK CbtProc(int code, WPARAM wParam, LPARAM lParam);
    static void CALLBACK TimerProc(HWND, UINT, UINT_PTR id, DWORD);
    void RunNext();

    HHOOK hook_ = nullptr;
    std::deque<Action> actions_;
    std::deque<HWND> opened_;
    std::set<HWND> seen_;
};

// What a user sees of a window.
std::string ClassOf(HWND window);
std::string TextOf(HWND window);
std::string ItemText(HWND dialog, int id);
RECT ClientRectOf(HWND control);  // in the client coordinates of its parent

// A message box's text (its static text), its icon and its caption.
struct BoxContents {
    std::string caption;
    std::string text;
    HICON icon = nullptr;
    HWND owner = nullptr;
};
BoxContents ReadBox(HWND box);
HICON SystemIcon(LPCSTR id);

// Presses the button with this id, as a click does.
void Click(HWND dialog, int id);
// Types `text` into the edit with this id, replacing what it held.
void Type(HWND dialog, int id, const std::string& text);
// The file-name field of an open or save dialog.
HWND FileNameField(HWND fileDialog);
// Types a name into an open or save dialog and confirms it.
void ChooseFile(HWND fileDialog, const std::string& path);
