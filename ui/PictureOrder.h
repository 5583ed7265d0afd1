// Frames chosen or dropped together come in the order the command line gives
// a folder's frames: natural order of their file names ("walk2" before "walk10").
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/Utf8Path.h"
#include "project/NaturalOrder.h"

inline void SortPicturesByName(std::vector<std::wstring>& paths) {
    const auto name = [](const std::wstring& path) {
        return quenfrel::base::Utf8FromPath(std::filesystem::path(path).filename());
    };
    std::stable_sort(paths.begin(), paths.end(), [&](const std::wstring& a, const std::wstring& b) {
        return quenfrel::project::NaturalLess(name(a), name(b));
    });
}
