#include "Fixtures.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "model/FrameEncoder.h"
#include "model/Project.h"
#include "patch/PatchWriter.h"

using quenfrel::FrameInfo;
using quenfrel::test::Picture;

namespace {

class CoreEncoding : public quenfrel::FrameEncoding {
public:
    void EncodeFrame(FrameInfo& frame, quenfrel::Palette& palette) override {
        quenfrel::EncodeFrame(frame, palette, access, reporter);
    }
    quenfrel::test::PictureAccess access;
    quenfrel::test::ListReporter reporter;
};

void Put16(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}
void Put32(std::string& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

void RemoveTree(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE search = ::FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            const std::string path = folder + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path);
            } else {
                ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                ::DeleteFileA(path.c_str());
            }
        } while (::FindNextFileA(search, &found));
        ::FindClose(search);
    }
    ::RemoveDirectoryA(folder.c_str());
}

}  // namespace

void WriteBmp(const std::string& path, const Picture& picture, int bits, bool topDown) {
    std::vector<std::uint32_t> palette;
    if (bits <= 8) {
        for (std::uint32_t color : picture.pixels)
            if (std::find(palette.begin(), palette.end(), color) == palette.end())
                palette.push_back(color);
        palette.resize(std::size_t{1} << bits, 0);
    }
    const int stride = ((picture.width * bits + 31) / 32) * 4;
    std::string pixels;
    for (int row = 0; row < picture.height; ++row) {
        const int y = topDown ? row : picture.height - 1 - row;
        std::string line(static_cast<std::size_t>(stride), '\0');
        for (int x = 0; x < picture.width; ++x) {
            const std::uint32_t color =
                picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
            const char blue = static_cast<char>((color >> 16) & 0xFF);
            const char green = static_cast<char>((color >> 8) & 0xFF);
            const char red = static_cast<char>(color & 0xFF);
            if (bits >= 24) {
                const std::size_t at = static_cast<std::size_t>(x) * (bits / 8);
                line[at] = blue;
                line[at + 1] = green;
                line[at + 2] = red;
            } else {
                const auto index = static_cast<unsigned>(
                    std::find(palette.begin(), palette.end(), color) - palette.begin());
                const int bit = x * bits;
                const int shift = 8 - bits - bit % 8;
                line[static_cast<std::size_t>(bit / 8)] |= static_cast<char>(index << shift);
            }
        }
        pixels += line;
    }
    std::string info;
    Put32(info, 40);
    Put32(info, static_cast<std::uint32_t>(picture.width));
    Put32(info, static_cast<std::uint32_t>(topDown ? -picture.height : picture.height));
    Put16(info, 1);
    Put16(info, static_cast<std::uint32_t>(bits));
    Put32(info, 0);
    Put32(info, static_cast<std::uint32_t>(pixels.size()));
    Put32(info, 2835);
    Put32(info, 2835);
    Put32(info, static_cast<std::uint32_t>(palette.size()));
    Put32(info, 0);
    for (std::uint32_t color : palette) {
        info.push_back(static_cast<char>((color >> 16) & 0xFF));
        info.push_back(static_cast<char>((color >> 8) & 0xFF));
        info.push_back(static_cast<char>(color & 0xFF));
        info.push_back('\0');
    }
    std::string file = "BM";
    Put32(file, static_cast<std::uint32_t>(14 + info.size() + pixels.size()));
    Put32(file, 0);
    Put32(file, static_cast<std::uint32_t>(14 + info.size()));
    WriteFile(path, file + info + pixels);
}

ScratchFolder::ScratchFolder() {
    char temp[MAX_PATH] = {};
    ::GetTempPathA(MAX_PATH, temp);
    static int counter = 0;
    path_ = std::string(temp) + "quenfrel-" + std::to_string(::GetCurrentProcessId()) + "-" +
            std::to_string(++counter);
    if (!path_.empty() && path_.back() == '\\') path_.pop_back();
    RemoveTree(path_);
    ::CreateDirectoryA(path_.c_str(), nullptr);
}

ScratchFolder::~ScratchFolder() {
    RemoveTree(path_);
}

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
    quenfrel::Project project;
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
    CoreEncoding encoding;
    quenfrel::WritePatch(sink, project.View(), encoding);
    return sink.data();
}
