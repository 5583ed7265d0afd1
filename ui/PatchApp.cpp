/*
 * Shows the main dialog modally at startup and ends with it.
 */
#include "ui/PatchApp.h"

#include "framework/ControlContainer.h"
#include "ui/MainDlg.h"

CPatchApp theApp;

const MessageMap& CPatchApp::GetMessageMap() const {
    static const MessageMap map = {
        Map::Command(ID_HELP, &CWinApp::OnHelp, 0),
    };
    return map;
}

BOOL CPatchApp::InitInstance() {
    AfxEnableControlContainer();
    Enable3dControlsStatic();
    {
        CMainDlg dialog;
        m_pMainWnd = &dialog;
        dialog.DoModal();
    }
    // The dialog is destroyed with the block above, so the pointer must not outlive it.
    m_pMainWnd = nullptr;
    return FALSE;
}
