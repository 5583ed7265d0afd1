/*
 * Lists a folder's .bmp files as sorted UTF-8 paths, without descending into subfolders. A folder
 * that can't be read or holds no such file yields an error instead of an empty list.
 */
#include "cli/build/FolderFrames.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "build/Utf8Path.h"
#include "cli/build/NaturalOrder.h"

namespace quenfrel::cli {

namespace {

namespace fs = std::filesystem;

// Folds only A to Z, so "walk1.BMP" matches whatever the locale. A name that is just ".bmp" is
// refused.
bool HasBmpExtension(const std::string& name) {
    constexpr std::string_view kExtension = ".bmp";
    if (name.size() <= kExtension.size()) return false;
    const std::string_view tail = std::string_view(name).substr(name.size() - kExtension.size());
    return std::equal(tail.begin(), tail.end(), kExtension.begin(), [](char c, char lower) {
        return (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == lower;
    });
}

}  // namespace

FolderFrames ListFolderFrames(const std::string& folder) {
    FolderFrames result;
    std::vector<std::string> names;
    std::error_code ec;
    const fs::path listed = PathFromUtf8(folder);
    fs::directory_iterator entry(listed, ec);
    for (; !ec && entry != fs::directory_iterator(); entry.increment(ec)) {
        std::string name = Utf8FromPath(entry->path().filename());
        if (name.front() == '.' || !HasBmpExtension(name)) continue;
        // A link that leads nowhere stays in, so that the build names it instead
        // of quietly leaving a frame out.
        std::error_code ignored;
        // A subfolder can itself be named like "old.bmp".
        if (entry->is_directory(ignored)) continue;
        names.push_back(std::move(name));
    }
    // Covers both a failed opening and a failure midway, so a partial list is never returned as
    // complete.
    if (ec) {
        result.error = folder + ": cannot read the folder: " + ec.message();
        return result;
    }
    if (names.empty()) {
        result.error = folder + ": the folder holds no .bmp files";
        return result;
    }
    // Directory iteration has no specified order, so the frame order comes from this sort alone.
    std::sort(names.begin(), names.end(), NaturalLess);
    for (const std::string& name : names)
        result.paths.push_back(Utf8FromPath(listed / PathFromUtf8(name)));
    return result;
}

}  // namespace quenfrel::cli
