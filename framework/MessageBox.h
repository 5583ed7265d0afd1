// AfxMessageBox: the program's message box. A plain OK or OK/Cancel box gets the
// exclamation icon when no icon is asked for; the caption is the application
// title; the owner is the program's active window, disabled while the box shows.
#pragma once

#include <windows.h>

int AfxMessageBox(const char* text, UINT type = MB_OK, UINT helpId = 0);
