#include "Fixtures.h"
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
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path) {
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<HTREEITEM> ChildItems(HWND tree, HTREEITEM parent) {
    std::vector<HTREEITEM> items;
    auto next = [tree](HTREEITEM item, UINT code) {
        return reinterpret_cast<HTREEITEM>(
            ::SendMessageA(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
    };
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
            if (expected.picture) frame = quenfrel::test::FrameOf(*expected.picture);
            frame.hBitmap = expected.picture;
            frame.centerX = expected.centerX;
            frame.centerY = expected.centerY;
            project.AppendFrame(at, std::move(frame));
        }
    }
    quenfrel::MemorySink sink;
    quenfrel::test::PictureEncoding encoding;
    quenfrel::WritePatch(sink, project.View(), encoding);
    return sink.data();
}
