// The program's entry point: hands over to the framework, which runs the
// application object's InitInstance.
#include <windows.h>

#include "framework/CWinApp.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    return AfxWinMain();
}
