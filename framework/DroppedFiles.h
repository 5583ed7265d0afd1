// Files dropped onto a window that accepts them (CWnd::DragAcceptFiles): the
// shell sends WM_DROPFILES with a drop handle, which these read and let go.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

// The dropped files' full paths, in the order the shell gives them. The drop
// handle is released.
std::vector<std::wstring> TakeDroppedFiles(HDROP drop);
