// CWaitCursor: shows the system's wait cursor for as long as it lives, so the
// cursor ends on every way out of a command, an exception included.
#pragma once

#include "framework/CWinApp.h"

class CWaitCursor {
public:
    CWaitCursor() { CWinApp::DoWaitCursor(1); }
    ~CWaitCursor() { CWinApp::DoWaitCursor(-1); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    void Restore() { CWinApp::DoWaitCursor(0); }
};
