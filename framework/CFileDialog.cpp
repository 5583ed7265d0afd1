/*
 * Fills an OPENFILENAMEA once in the constructor, passes it to the system dialog in DoModal, and
 * reads the choice back from the shared path buffer. The structure points into the object's own
 * buffers and strings, so these must keep their size and place from construction on. The path
 * getters give the user's choice only after DoModal returned IDOK.
 */
#include "framework/CFileDialog.h"

#include <cderr.h>

#include <cstring>

#include "framework/CWinApp.h"
#include "framework/MessageBox.h"
#include "framework/Texts.h"

namespace {

// Room for one path, or for the names of many files chosen at once.
constexpr std::size_t kOnePath = MAX_PATH * 4;
constexpr std::size_t kManyPaths = 1 << 16;

}  // namespace

CFileDialog::CFileDialog(BOOL openFileDialog, const char* defaultExtension, const char* fileName,
                         DWORD flags, const char* filter, CWnd* parent)
    : m_bOpenFileDialog(openFileDialog),
      m_szFileName((flags & OFN_ALLOWMULTISELECT) ? kManyPaths : kOnePath, '\0'),
      m_pParentWnd(parent) {
    // The buffer starts out filled with nulls and the last one is left untouched, so even a cut
    // name stays terminated.
    if (fileName) std::strncpy(m_szFileName.data(), fileName, m_szFileName.size() - 1);
    if (defaultExtension) m_defaultExtension = defaultExtension;
    if (filter) {
        m_filter = filter;
        // The system wants each text ended by a null and the list by one more. "Text|*.txt"
        // becomes two texts parted by a null; the null added below and the one of c_str() end the
        // list, with or without a closing bar.
        for (char& c : m_filter)
            if (c == '|') c = '\0';
        m_filter.push_back('\0');
    }
    m_ofn.lStructSize = sizeof m_ofn;
    m_ofn.lpstrFile = m_szFileName.data();
    m_ofn.nMaxFile = static_cast<DWORD>(m_szFileName.size());
    m_ofn.lpstrFileTitle = m_szFileTitle;
    m_ofn.nMaxFileTitle = sizeof m_szFileTitle;
    m_ofn.lpstrDefExt = defaultExtension ? m_defaultExtension.c_str() : nullptr;
    m_ofn.lpstrFilter = filter ? m_filter.c_str() : nullptr;
    m_ofn.nFilterIndex = 1;
    m_ofn.Flags = flags | OFN_EXPLORER;
    m_ofn.hInstance = AfxGetResourceHandle();
}

INT_PTR CFileDialog::DoModal() {
    HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    // The main window is looked up here and not in the constructor, so one created in the meantime
    // still becomes the owner.
    if (!owner && AfxGetMainWnd()) owner = AfxGetMainWnd()->m_hWnd;
    m_ofn.hwndOwner = owner;
    const BOOL confirmed =
        m_bOpenFileDialog ? ::GetOpenFileNameA(&m_ofn) : ::GetSaveFileNameA(&m_ofn);
    // Cancelling gives no extended error, so the message appears only when the chosen names didn't
    // fit the buffer; the result is IDCANCEL in both cases.
    if (!confirmed && ::CommDlgExtendedError() == FNERR_BUFFERTOOSMALL)
        AfxMessageBox(kTextTooManyFiles);
    return confirmed ? IDOK : IDCANCEL;
}

std::vector<CString> CFileDialog::GetPathNames() const {
    const char* buffer = m_szFileName.data();
    // Several files come as the folder, then each name, each text ended by a
    // null character; one file as its full path.
    const std::size_t offset = m_ofn.nFileOffset;
    // For "C:\data", null, "a.txt" the offset is 8 and the character before it is a null: several
    // files. For "C:\data\a.txt" the offset is also 8, but a backslash stands before it: one path.
    if (offset == 0 || offset >= m_szFileName.size() || buffer[offset - 1] != '\0')
        return {CString(buffer)};
    std::string folder = buffer;
    // A drive's root such as "C:\" already ends in a backslash.
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    std::vector<CString> paths;
    // An empty name, made by the second null at the end of the list, stops the loop.
    for (const char* name = buffer + offset; *name; name += std::strlen(name) + 1)
        paths.emplace_back(folder + name);
    return paths;
}

CString CFileDialog::GetFileName() const {
    const std::string path = m_szFileName.data();
    const std::size_t slash = path.find_last_of("\\/");
    return CString(slash == std::string::npos ? path : path.substr(slash + 1));
}
