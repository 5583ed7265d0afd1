/*
 * Lets the window tests set up input and read results back through plain Win32 calls. The tree
 * readers send messages to the control and have the answer when they return; pointers travel in
 * those messages, so the tree must belong to the test's own process. CorePatch builds in memory
 * the bytes that the portable core writes, for comparison with a file read by ReadFile. DropFiles
 * only queues its message, so the thread has to pump messages, as Pump does, before the drop has
 * any effect.
 */
#include "Fixtures.h"

#include <shlobj.h>

#include "tests/support/TestProject.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "model/FrameEncoder.h"
#include "model/Project.h"
#include "patch/PatchWriter.h"
#include "tests/support/TestPatches.h"

using quenfrel::FrameInfo;
using quenfrel::test::Picture;

std::vector<std::uint8_t> ReadFile(const std::string& path) {
    // Binary mode keeps line-end bytes as they are. A file that can't be opened gives an empty
    // vector.
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path) {
    // Folders have attributes too, so this is also true for a folder.
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<HTREEITEM> ChildItems(HWND tree, HTREEITEM parent) {
    std::vector<HTREEITEM> items;
    auto next = [tree](HTREEITEM item, UINT code) {
        return reinterpret_cast<HTREEITEM>(
            ::SendMessageA(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
    };
    // A null parent stands for the top level, which is asked for with TVGN_ROOT. An empty tree or
    // a leaf gives a null item at once, and so an empty vector.
    for (HTREEITEM item = parent ? next(parent, TVGN_CHILD) : next(nullptr, TVGN_ROOT); item;
         item = next(item, TVGN_NEXT))
        items.push_back(item);
    return items;
}

std::vector<HTREEITEM> TopItems(HWND tree) {
    return ChildItems(tree, nullptr);
}

std::string TreeItemText(HWND tree, HTREEITEM item) {
    char text[512] = {};
    TVITEMA read{};
    read.mask = TVIF_TEXT;
    read.hItem = item;
    read.pszText = text;
    // The size counts the ending null, so at most 511 characters come back.
    read.cchTextMax = sizeof text;
    ::SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&read));
    return text;
}

LPARAM TreeItemData(HWND tree, HTREEITEM item) {
    TVITEMA read{};
    read.mask = TVIF_PARAM;
    read.hItem = item;
    ::SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&read));
    return read.lParam;
}

HTREEITEM TreeSelection(HWND tree) {
    return reinterpret_cast<HTREEITEM>(::SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
}

bool IsExpanded(HWND tree, HTREEITEM item) {
    return (::SendMessageA(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_EXPANDED) &
            TVIS_EXPANDED) != 0;
}

std::set<std::string> FileNames(const std::string& folder) {
    std::set<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = ::FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    // FindFirstFileA has already filled in the first entry, so it is used before the next one is
    // asked for.
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..") names.insert(name);
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
    return names;
}

std::vector<std::uint8_t> CorePatch(const std::vector<ExpectedAnimation>& animations) {
    quenfrel::test::Project project;
    for (const ExpectedAnimation& animation : animations) {
        const std::size_t at = project.AppendAnimation(animation.blockNumber);
        for (const ExpectedFrame& expected : animation.frames) {
            FrameInfo frame;
            // This assignment replaces the whole frame, so the handle and centers must be set
            // after it. A null picture keeps FrameInfo's defaults and a null handle.
            if (expected.picture) frame = quenfrel::test::FrameOf(*expected.picture);
            frame.hBitmap = expected.picture;
            frame.centerX = expected.centerX;
            frame.centerY = expected.centerY;
            project.AppendFrame(at, std::move(frame));
        }
    }
    quenfrel::base::MemorySink sink;
    quenfrel::test::PictureEncoding encoding;
    quenfrel::WritePatch(sink, project.View(), encoding);
    return sink.data();
}

long RunProgram(std::string commandLine) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessA wants a writable command line, hence the parameter taken by value.
    if (!::CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process))
        return -1;
    ::WaitForSingleObject(process.hProcess, 60000);
    DWORD status = 1;
    ::GetExitCodeProcess(process.hProcess, &status);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return static_cast<long>(status);
}

// A DROPFILES block with the wide paths, each ended by a null, and one more at
// the end.
void DropFiles(HWND window, const std::vector<std::string>& paths) {
    std::wstring names;
    for (const std::string& path : paths) {
        // Each char is widened by itself, which gives the right name for ASCII paths.
        names.append(path.begin(), path.end());
        names.push_back(L'\0');
    }
    names.push_back(L'\0');
    // The paths "a" and "b" give a, null, b, null, null: five wide characters, ten bytes after the
    // header.
    const std::size_t bytes = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
    // Not freed here once posted: the window that gets WM_DROPFILES releases the block with
    // DragFinish.
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    auto* drop = static_cast<DROPFILES*>(::GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->pt = POINT{200, 100};
    drop->fWide = TRUE;
    std::copy(names.begin(), names.end(), reinterpret_cast<wchar_t*>(drop + 1));
    ::GlobalUnlock(memory);
    ::PostMessageA(window, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
}

void Pump(DWORD milliseconds) {
    const DWORD end = ::GetTickCount() + milliseconds;
    MSG msg;
    // The signed difference stays right when the tick count wraps: with end at 5 and the count at
    // 0xFFFFFFFB, 10 ms remain.
    while (static_cast<LONG>(end - ::GetTickCount()) > 0) {
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        ::Sleep(5);
    }
}
