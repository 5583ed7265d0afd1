/*
 * Runs modal dialogs with a message loop of its own instead of the system's. DoModal creates the
 * window from its template, disables the owner and pumps messages until EndDialog has stored a
 * result and set the flag that stops the loop. DialogProc finds the object through DWLP_USER,
 * filled at WM_INITDIALOG, and passes messages to HandleMessage, which asks the message map before
 * its own defaults. Exceptions from these handlers are caught and shown to the user, so they don't
 * unwind through the system's frames.
 */
#include "framework/CDialog.h"

#include <commctrl.h>

#include <new>

#include "framework/CWinApp.h"
#include "framework/Exceptions.h"
#include "framework/MessageBox.h"

namespace {

void EnsureCommonControls() {
    // The initialiser of a local static runs once, however many dialogs are opened.
    static const bool done = [] {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TREEVIEW_CLASSES | ICC_STANDARD_CLASSES};
        return ::InitCommonControlsEx(&controls) != FALSE;
    }();
    (void)done;
}

// The template's position: a template at (0, 0) is centred by the framework.
bool TemplateAtOrigin(const void* dialogTemplate) {
    const auto* words = static_cast<const WORD*>(dialogTemplate);
    // An extended template begins with the words 1 and 0xFFFF. Its position follows version,
    // signature, help id, two styles and the item count: 2+2+4+4+4+2 = 18 bytes. A plain one has
    // only two styles and the count before it: 4+4+2 = 10.
    const bool extended = words[0] == 1 && words[1] == 0xFFFF;
    const auto* bytes = static_cast<const BYTE*>(dialogTemplate);
    const auto* position = reinterpret_cast<const short*>(bytes + (extended ? 18 : 10));
    return position[0] == 0 && position[1] == 0;
}

// Messages whose result a dialog procedure returns itself instead of in DWLP_MSGRESULT.
bool ReturnsResultDirectly(UINT message) {
    switch (message) {
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
        case WM_COMPAREITEM:
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
        case WM_QUERYDRAGICON:
        case WM_INITDIALOG:
            return true;
        default:
            return false;
    }
}

// What the system posts after a typed F1 and turns into WM_HELP; the
// platform headers don't name it.
constexpr UINT kMessageKeyF1 = 0x004D;

bool ModifierHeld() {
    // A negative state means the key is down. It is the state as of the message being handled, not
    // of the keyboard at this instant.
    return ::GetKeyState(VK_SHIFT) < 0 || ::GetKeyState(VK_CONTROL) < 0 ||
           ::GetKeyState(VK_MENU) < 0;
}

}  // namespace

// To be called only from inside a catch block: it rethrows the exception in hand to sort it by
// type, and without one the throw would end the program. bad_alloc stands before std::exception,
// its base, which would otherwise take it.
void AfxReportCurrentException() {
    try {
        throw;
    } catch (const CException& failure) {
        failure.ReportError();
    } catch (const std::bad_alloc&) {
        CMemoryException().ReportError();
    } catch (const std::exception& failure) {
        AfxMessageBox(failure.what(), MB_OK | MB_ICONSTOP);
    } catch (...) {
        AfxMessageBox("An unknown error occurred.", MB_OK | MB_ICONSTOP);
    }
}

CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_nIDHelp(templateId), m_nIDTemplate(templateId), m_pParentWnd(parent) {}

CDialog::~CDialog() {
    if (m_hWnd && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

// Returns the value given to EndDialog, or -1 when the template or the window couldn't be made or
// the loop stopped without an EndDialog.
INT_PTR CDialog::DoModal() {
    EnsureCommonControls();
    HINSTANCE instance = AfxGetResourceHandle();
    HRSRC resource =
        ::FindResourceA(instance, MAKEINTRESOURCEA(m_nIDTemplate), MAKEINTRESOURCEA(5));
    HGLOBAL loaded = resource ? ::LoadResource(instance, resource) : nullptr;
    const void* dialogTemplate = loaded ? ::LockResource(loaded) : nullptr;
    if (!dialogTemplate) return -1;

    HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    // Without a parent window the main window becomes the owner, unless this dialog is itself the
    // main window.
    if (!owner) {
        CWnd* main = AfxGetMainWnd();
        if (main && main != this && main->m_hWnd) owner = main->m_hWnd;
    }
    // Remembers whether the owner was enabled, so that one already disabled by somebody else isn't
    // enabled at the end.
    const bool disabledOwner = owner && ::IsWindowEnabled(owner);
    if (disabledOwner) ::EnableWindow(owner, FALSE);

    // Reset before the window is created, because OnInitDialog runs within that call and may
    // already end the dialog. A reset afterwards would lose its result.
    m_endModal = false;
    m_nModalResult = -1;
    HWND created =
        ::CreateDialogIndirectParamA(instance, static_cast<const DLGTEMPLATE*>(dialogTemplate),
                                     owner, DialogProc, reinterpret_cast<LPARAM>(this));
    if (created) {
        if (TemplateAtOrigin(dialogTemplate) && !m_endModal) CenterWindow(owner);
        RunModalLoop();
    }

    // The owner is enabled before the dialog goes away. Windows can't activate a disabled window
    // and would bring another program's window to the front.
    if (disabledOwner) ::EnableWindow(owner, TRUE);
    if (owner && created && ::GetActiveWindow() == m_hWnd) ::SetActiveWindow(owner);
    // Null if the window was destroyed meanwhile, as WM_NCDESTROY clears it.
    if (m_hWnd) {
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
        ::DestroyWindow(m_hWnd);
    }
    return m_nModalResult;
}

void CDialog::RunModalLoop() {
    // A dialog ended in OnInitDialog isn't shown by this call.
    if (!m_endModal && !::IsWindowVisible(m_hWnd)) ::ShowWindow(m_hWnd, SW_SHOWNORMAL);
    MSG msg;
    while (!m_endModal) {
        const BOOL got = ::GetMessageA(&msg, nullptr, 0, 0);
        if (got <= 0) {
            // WM_QUIT is meant for the whole program, so it is posted again for the loop outside
            // this one. An error (-1) just ends the loop.
            if (got == 0) ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        // The loop takes messages for the whole thread; those of other windows skip the steps
        // meant for the dialog.
        const bool ours = msg.hwnd == m_hWnd || ::IsChild(m_hWnd, msg.hwnd);
        // The system follows a typed F1 with a message of its own that becomes
        // WM_HELP: it would ask for help a second time, and with Shift or Ctrl held.
        if (msg.message == kMessageKeyF1 && ours) continue;
        // F1 without Shift, Ctrl or Alt asks for help about the dialog.
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_F1 && !ModifierHeld() && ours) {
            HELPINFO info{};
            info.cbSize = sizeof info;
            info.iContextType = HELPINFO_WINDOW;
            info.hItemHandle = msg.hwnd;
            info.iCtrlId = ::GetDlgCtrlID(msg.hwnd);
            ::GetCursorPos(&info.MousePos);
            ::SendMessageA(m_hWnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
            continue;
        }
        // Asked before IsDialogMessage, which would otherwise use up keys such as Tab, Enter and
        // Esc.
        if (ours && PreTranslateMessageCaught(&msg)) continue;
        // IsDialogMessage dispatches what it takes, so only the rest is translated and dispatched
        // here.
        if (!::IsDialogMessageA(m_hWnd, &msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
    }
}

void CDialog::CenterWindow(HWND owner) {
    RECT window, area;
    ::GetWindowRect(m_hWnd, &window);
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    RECT around = area;
    if (owner && ::IsWindowVisible(owner) && !::IsIconic(owner)) ::GetWindowRect(owner, &around);
    const int width = window.right - window.left, height = window.bottom - window.top;
    // For an owner from 100 to 900 and a width of 300, x is (1000 - 300) / 2 = 350, which leaves
    // 250 on both sides.
    int x = (around.left + around.right - width) / 2;
    int y = (around.top + around.bottom - height) / 2;
    // The right and bottom edges are fitted first and the left and top last. A dialog larger than
    // the work area thus keeps its title bar in view: with an area of 0 to 800 and a width of
    // 1000, x goes to -200 and then to 0.
    if (x + width > area.right) x = area.right - width;
    if (x < area.left) x = area.left;
    if (y + height > area.bottom) y = area.bottom - height;
    if (y < area.top) y = area.top;
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Only records the end. The window lives until DoModal destroys it, so a handler can still read
// its controls after this call.
void CDialog::EndDialog(int result) {
    m_nModalResult = result;
    m_endModal = true;
    // Wakes the modal loop in case the queue is empty.
    if (m_hWnd) ::PostMessageA(m_hWnd, WM_NULL, 0, 0);
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    // One DoDataExchange serves both directions: FALSE fills the controls, TRUE reads them back. A
    // CUserException stops the exchange and gives FALSE; other exceptions pass to the caller.
    CDataExchange exchange(this, saveAndValidate);
    try {
        DoDataExchange(&exchange);
        return TRUE;
    } catch (const CUserException&) {
        return FALSE;
    }
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    // Input that fails its check leaves the dialog open.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

bool CDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // Set anew for each message, or the value left by an earlier one would decide. If it is false
    // after the dispatch, a message the map took still counts as not handled, and the system's
    // default follows.
    m_handledByMap = true;
    if (DispatchFromMap(message, wParam, lParam, result)) return m_handledByMap;
    switch (message) {
        case WM_COMMAND: {
            const UINT id = LOWORD(wParam), code = HIWORD(wParam);
            // BN_CLICKED is 0, the code that Enter and Esc also carry when IsDialogMessage turns
            // them into commands, so keys and clicks take the same path.
            if (code != BN_CLICKED) return false;
            if (id == IDOK) {
                OnOK();
                return true;
            }
            if (id == IDCANCEL) {
                OnCancel();
                return true;
            }
            // Commands that no window takes go to the application (Help).
            CWinApp* app = AfxGetApp();
            return app && app->OnCmdMsg(id, code);
        }
        case WM_HELP: {
            // F1 with Shift, Ctrl or Alt isn't a request for help, wherever the
            // WM_HELP comes from (a message box passes F1 on to its owner).
            result = TRUE;
            if (ModifierHeld()) return true;
            // The Help command goes to the main window, which passes it to the application.
            CWnd* main = AfxGetMainWnd();
            // Without a main window the command comes back to this dialog, whose WM_COMMAND case
            // offers it to the application.
            HWND target = main && main->m_hWnd ? main->m_hWnd : m_hWnd;
            ::SendMessageA(target, WM_COMMAND, ID_HELP, 0);
            return true;
        }
        case WM_SETCURSOR:
            // Returning false leaves the cursor to the system. While the wait cursor is on, TRUE
            // stops it from putting the arrow back at each mouse move.
            if (!CWinApp::WaitCursorShown()) return false;
            ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
            result = TRUE;
            return true;
        default:
            return false;
    }
}

bool CDialog::PreTranslateMessageCaught(MSG* msg) {
    try {
        return PreTranslateMessage(msg) != FALSE;
    } catch (...) {
        AfxReportCurrentException();
        // The message counts as used up, so the one that failed isn't dispatched as well.
        return true;
    }
}

bool CDialog::HandleMessageCaught(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    try {
        return HandleMessage(message, wParam, lParam, result);
    } catch (...) {
        AfxReportCurrentException();
        // Zero and handled: the system doesn't go on with its default for a message whose handler
        // failed halfway.
        result = 0;
        return true;
    }
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // The `this` that DoModal passed along. The handle is stored before OnInitDialog runs,
        // which needs it to reach the controls.
        auto* dialog = reinterpret_cast<CDialog*>(lParam);
        ::SetWindowLongPtrA(hWnd, DWLP_USER, lParam);
        dialog->m_hWnd = hWnd;
        dialog->RegisterHandle();
        ::SetWindowContextHelpId(hWnd, HID_BASE_RESOURCE + dialog->m_nIDHelp);
        try {
            return dialog->OnInitDialog();
        } catch (...) {
            AfxReportCurrentException();
            // TRUE lets the system set the focus as usual; the dialog stays open after the report.
            return TRUE;
        }
    }
    auto* dialog = reinterpret_cast<CDialog*>(::GetWindowLongPtrA(hWnd, DWLP_USER));
    // Some messages, such as WM_SETFONT, arrive before WM_INITDIALOG, when no object is tied to
    // the window yet.
    if (!dialog) return FALSE;
    // The last message a window gets. Cutting the ties here keeps DoModal and the destructor from
    // destroying the window again, and the object isn't touched through it any more.
    if (message == WM_NCDESTROY) {
        dialog->UnregisterHandle();
        dialog->m_hWnd = nullptr;
        ::SetWindowLongPtrA(hWnd, DWLP_USER, 0);
        return FALSE;
    }
    LRESULT result = 0;
    if (!dialog->HandleMessageCaught(message, wParam, lParam, result)) return FALSE;
    if (ReturnsResultDirectly(message)) return static_cast<INT_PTR>(result);
    ::SetWindowLongPtrA(hWnd, DWLP_MSGRESULT, result);
    // TRUE tells the system to take the result from DWLP_MSGRESULT, which must be set before
    // returning.
    return TRUE;
}
