// The encoder's messages in the window: one message box each.
#pragma once

#include <string>

#include "framework/MessageBox.h"
#include "model/Reporter.h"

class MessageBoxReporter : public quenfrel::Reporter {
public:
    void Report(std::string_view message) override {
        AfxMessageBox(std::string(message).c_str(), MB_OK);
    }
};
