// CFileDialog: the system's open or save dialog. The filter is written as
// "Name|pattern|...|" pairs; the owner is the main window when none is given.
// With OFN_ALLOWMULTISELECT an open dialog takes several files at once.
#pragma once

#include <windows.h>

#include <commdlg.h>

#include <string>
#include <vector>

#include "framework/CString.h"

class CWnd;

class CFileDialog {
public:
    CFileDialog(BOOL openFileDialog, const char* defaultExtension = nullptr,
                const char* fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char* filter = nullptr,
                CWnd* parent = nullptr);
    CFileDialog(const CFileDialog&) = delete;
    CFileDialog& operator=(const CFileDialog&) = delete;

    // IDOK when the user confirmed a name, IDCANCEL otherwise.
    INT_PTR DoModal();

    CString GetPathName() const { return CString(m_szFileName.data()); }
    // The chosen file's name with its extension, without the folder.
    CString GetFileName() const;
    // Every chosen file's full path, in the order the dialog gives them.
    std::vector<CString> GetPathNames() const;

    OPENFILENAMEA m_ofn{};
    BOOL m_bOpenFileDialog;

private:
    std::vector<char> m_szFileName;  // one path, or with several files their folder and names
    char m_szFileTitle[MAX_PATH] = {};
    std::string m_filter;
    std::string m_defaultExtension;
    CWnd* m_pParentWnd;
};
