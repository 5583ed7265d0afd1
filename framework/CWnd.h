// CWnd: a window handle with the operations the program's windows use, and the
// routing of the window's messages to its event table. Windows that the
// framework created are registered, so a handle leads back to its object.
#pragma once

#include <windows.h>

#include <map>
#include <memory>

#include "framework/CString.h"
#include "framework/MessageMap.h"

class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    explicit CWnd(HWND hWnd) : m_hWnd(hWnd) {}
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    ~CWnd() override;

    HWND m_hWnd = nullptr;

    HWND GetSafeHwnd() const { return m_hWnd; }
    void Attach(HWND hWnd) { m_hWnd = hWnd; }
    HWND Detach() {
        HWND hWnd = m_hWnd;
        m_hWnd = nullptr;
        return hWnd;
    }

    // The object of a window the framework created, or null.
    static CWnd* FromHandlePermanent(HWND hWnd);

    // A wrapper of the child with this id, owned by this window; null when there is none.
    CWnd* GetDlgItem(int id);

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::SendMessageA(m_hWnd, message, wParam, lParam);
    }
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE) {
        ::MoveWindow(m_hWnd, x, y, width, height, repaint);
    }
    void GetClientRect(RECT* rect) const { ::GetClientRect(m_hWnd, rect); }
    void InvalidateRect(const RECT* rect, BOOL erase = TRUE) {
        ::InvalidateRect(m_hWnd, rect, erase);
    }
    void Invalidate(BOOL erase = TRUE) { InvalidateRect(nullptr, erase); }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    // A check box's state: BST_CHECKED or BST_UNCHECKED.
    UINT IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
    // Lets the shell drop files onto the window (WM_DROPFILES, see DroppedFiles.h).
    void DragAcceptFiles(BOOL accept = TRUE);
    // WM_TIMER with `id` every `elapseMs` milliseconds, until KillTimer.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs) {
        return ::SetTimer(m_hWnd, id, elapseMs, nullptr);
    }
    BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
    void SetWindowText(const char* text) { ::SetWindowTextA(m_hWnd, text); }
    CString GetWindowText() const;

    // Leaves the message being handled to the window's default processing.
    LRESULT Default();

    // The system's wait cursor, counted: it shows until every Begin has its End.
    void BeginWaitCursor();
    void EndWaitCursor();

protected:
    // Registers the object as the owner of its handle, so messages reach it.
    void RegisterHandle();
    void UnregisterHandle();

    // Set while a message is handled; Default() clears it.
    bool m_handledByMap = false;

private:
    std::map<int, std::unique_ptr<CWnd>> m_children;
};
