/*
 * Settles the icon and the owner, then shows the system's message box.
 */
#include "framework/MessageBox.h"

#include "framework/CWinApp.h"

int AfxMessageBox(const char* text, UINT type, UINT /*helpId*/) {
    if ((type & MB_ICONMASK) == 0) {
        switch (type & MB_TYPEMASK) {
            case MB_OK:
            case MB_OKCANCEL:
                type |= MB_ICONEXCLAMATION;
                break;
            case MB_YESNO:
            case MB_YESNOCANCEL:
                type |= MB_ICONQUESTION;
                break;
            // Other button sets, such as MB_RETRYCANCEL, stay without an icon.
            default:
                break;
        }
    }
    HWND owner = ::GetActiveWindow();
    if (!owner) {
        CWnd* main = AfxGetMainWnd();
        // The main window's last active popup, so an open dialog is preferred.
        if (main && main->m_hWnd) owner = ::GetLastActivePopup(main->m_hWnd);
    }
    return ::MessageBoxA(owner, text, AfxGetAppName(), type);
}
