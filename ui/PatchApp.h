// CPatchApp: the application. Its InitInstance runs the main window modally
// and returns FALSE, so the process ends when that window closes.
#pragma once

#include "framework/CWinApp.h"

class CPatchApp : public CWinApp {
public:
    CPatchApp() = default;
    ~CPatchApp() override = default;

protected:
    const MessageMap& GetMessageMap() const override;

public:
    BOOL InitInstance() override;
};

extern CPatchApp theApp;
