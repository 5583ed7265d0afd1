// For the window tests: reading the tree and files back.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tests/support/BmpWriter.h"
#include "tests/support/TestPixels.h"

std::vector<std::uint8_t> ReadFile(const std::string& path);
// The names of the files and folders in `folder`.
std::set<std::string> FileNames(const std::string& folder);
void WriteFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

// The tree's items in order.
std::vector<HTREEITEM> TopItems(HWND tree);
std::vector<HTREEITEM> ChildItems(HWND tree, HTREEITEM parent);
std::string TreeItemText(HWND tree, HTREEITEM item);
LPARAM TreeItemData(HWND tree, HTREEITEM item);
HTREEITEM TreeSelection(HWND tree);
bool IsExpanded(HWND tree, HTREEITEM item);

// The portable core's patch for the same pictures, centers and order.
struct ExpectedFrame {
    quenfrel::test::Picture* picture;  // null: a frame whose bitmap can't be read
    std::int16_t centerX, centerY;
    std::string file;
};
struct ExpectedAnimation {
    std::int32_t blockNumber;
    std::vector<ExpectedFrame> frames;
};
// The 24-bit colour that converts to the RGB555 value `c`.
inline std::uint32_t ColourOf555(std::uint32_t c) {
    return (c >> 10 & 0x1F) << 3 | (c >> 5 & 0x1F) << 11 | (c & 0x1F) << 19;
}

// Posts what the shell posts when the files are dropped onto the window.
void DropFiles(HWND window, const std::vector<std::string>& paths);
// Lets the window handle what is queued for it, for a while. (Keys go past
// the window's own handling of them this way: see RunSteps in EditingTest.)
void Pump(DWORD milliseconds = 100);

// Runs a command line and waits for it (a minute at most); its exit status,
// or -1 when it couldn't start.
long RunProgram(std::string commandLine);

std::vector<std::uint8_t> CorePatch(const std::vector<ExpectedAnimation>& animations);
