/*
 * Holds the application object and the process-wide state around it. Constructing a CWinApp
 * publishes it in g_app, which the free functions read, so it must exist before AfxWinMain runs.
 * From there control goes to InitInstance and then either through the message loop or straight to
 * ExitInstance. Help requests find their dialog from the focus and end in WinHelp.
 */
#include "framework/CWinApp.h"

#include "framework/CDialog.h"
#include "framework/MessageBox.h"
#include "framework/Texts.h"
#include "framework/WaitCursor.h"

namespace {

CWinApp* g_app = nullptr;
// One count and one saved cursor serve all windows.
int g_waitCount = 0;
HCURSOR g_cursorBeforeWait = nullptr;

std::string ModulePath() {
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

// Only the last dot ends the name: "C:\app\tool.v2.exe" gives "tool.v2".
std::string BaseNameWithoutExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

}  // namespace

CWinApp::CWinApp(const char* appName) {
    g_app = this;
    m_hInstance = ::GetModuleHandleA(nullptr);
    const std::string module = ModulePath();
    exeName_ = BaseNameWithoutExtension(module);
    if (appName) {
        appName_ = appName;
    } else {
        char title[256] = {};
        // exeName_ must be set by now, since it stands in when the string resource is missing or
        // empty.
        appName_ = ::LoadStringA(m_hInstance, 0xE000, title, sizeof title) > 0 ? title : exeName_;
    }
    // The help file is named like the executable, with ".HLP", in its folder.
    const std::size_t dot = module.rfind('.');
    const std::size_t slash = module.find_last_of("\\/");
    // A dot counts only after the last slash. In "C:\v1.2\tool" the dot is at 5 and the slash at
    // 7, so nothing is cut and ".HLP" is added to the whole path.
    helpFilePath_ = (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                        ? module.substr(0, dot)
                        : module;
    helpFilePath_ += ".HLP";
    // These pointers lead into the private strings, so they are taken last; changing a string
    // later could leave its pointer dangling.
    m_pszAppName = appName_.c_str();
    m_pszExeName = exeName_.c_str();
    m_pszHelpFilePath = helpFilePath_.c_str();
}

CWinApp::~CWinApp() {
    // Another object may have taken over g_app, and its entry must stay.
    if (g_app == this) g_app = nullptr;
}

int CWinApp::Run() {
    MSG msg;
    // GetMessage gives 0 for WM_QUIT and -1 for an error; the comparison ends the loop on both.
    while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    return ExitInstance();
}

void CWinApp::OnHelp() {
    // The topic belongs to the dialog that holds the focus, else the active one.
    HWND focus = ::GetFocus();
    // The focus is usually on a control, so the search climbs to its top-level window, the one
    // that may be a registered dialog.
    HWND top = focus ? ::GetAncestor(focus, GA_ROOT) : ::GetActiveWindow();
    auto* dialog = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(top));
    if (!dialog && m_pMainWnd) dialog = dynamic_cast<CDialog*>(m_pMainWnd);
    // An id of 0 means the dialog has no topic, and the command ends silently.
    if (!dialog || dialog->m_nIDHelp == 0) return;
    WinHelp(HID_BASE_RESOURCE + dialog->m_nIDHelp, HELP_CONTEXT);
}

void CWinApp::WinHelp(DWORD_PTR data, UINT command) {
    HWND owner = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
    CWaitCursor wait;
    if (!::WinHelpA(owner, m_pszHelpFilePath, command, data))
        AfxMessageBox(kTextFailedToLaunchHelp);
}

void CWinApp::DoWaitCursor(int code) {
    // Nested calls count 1, 2, 1, 0. Only the step to 1 saves the cursor; saving at 2 would store
    // the wait cursor itself as the one to restore. Surplus End calls stay at 0, so the next Begin
    // still shows the cursor.
    g_waitCount += code;
    if (g_waitCount < 0) g_waitCount = 0;
    if (code > 0 && g_waitCount == 1) {
        g_cursorBeforeWait = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
    } else if (code < 0 && g_waitCount == 0) {
        ::SetCursor(g_cursorBeforeWait ? g_cursorBeforeWait : ::LoadCursorA(nullptr, IDC_ARROW));
    }
}

bool CWinApp::WaitCursorShown() {
    return g_waitCount > 0;
}

CWinApp* AfxGetApp() {
    return g_app;
}

CWnd* AfxGetMainWnd() {
    return g_app ? g_app->m_pMainWnd : nullptr;
}

const char* AfxGetAppName() {
    if (g_app) return g_app->m_pszAppName;
    // Static, so the returned pointer stays valid after the call.
    static const std::string fallback = BaseNameWithoutExtension(ModulePath());
    return fallback.c_str();
}

HINSTANCE AfxGetResourceHandle() {
    return ::GetModuleHandleA(nullptr);
}

int AfxWinMain() {
    CWinApp* app = AfxGetApp();
    if (!app) return -1;
    // A FALSE from InitInstance skips the message loop, and ExitInstance still supplies the exit
    // code.
    if (!app->InitInstance()) return app->ExitInstance();
    return app->Run();
}
