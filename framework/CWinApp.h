// CWinApp: the one application object. It knows the application's title (the
// caption of every message box), its help file and its main window, runs
// InitInstance from the entry point, and ends the framework's Help command with
// a request to the Windows help engine.
#pragma once

#include <windows.h>

#include <string>

#include "framework/CWnd.h"

// The framework's Help command, sent by F1 to the main window.
inline constexpr UINT ID_HELP = 0xE146;
// Help topics of dialogs: this base plus the dialog's template id.
inline constexpr DWORD HID_BASE_RESOURCE = 0x20000;

class CWinApp : public CCmdTarget {
public:
    // With no name, the title is string resource 0xE000, or else the
    // executable's file name without its extension.
    explicit CWinApp(const char* appName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance() { return FALSE; }
    virtual int ExitInstance() { return 0; }
    // The message loop of an application whose InitInstance returned TRUE.
    virtual int Run();

    // The Help command: asks the help engine for the topic of the dialog that
    // holds the focus.
    void OnHelp();
    // Asks the help engine for `data`; "Failed to launch help." when it can't start.
    virtual void WinHelp(DWORD_PTR data, UINT command = HELP_CONTEXT);

    // Three-dimensional controls are the system's own since Windows 4.0: on
    // every system this program runs on there is nothing to register, and the
    // call only reports success.
    BOOL Enable3dControlsStatic() { return TRUE; }

    // Counts Begin (+1) and End (-1) of the wait cursor; 0 shows it again.
    static void DoWaitCursor(int code);
    static bool WaitCursorShown();

    CWnd* m_pMainWnd = nullptr;
    const char* m_pszAppName = nullptr;
    const char* m_pszExeName = nullptr;
    const char* m_pszHelpFilePath = nullptr;
    HINSTANCE m_hInstance = nullptr;

private:
    std::string appName_, exeName_, helpFilePath_;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
// The application title; the executable's base name when there is no application.
const char* AfxGetAppName();
HINSTANCE AfxGetResourceHandle();

// The framework's entry point: InitInstance, then Run or ExitInstance.
int AfxWinMain();
