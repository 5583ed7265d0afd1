/*
 * Lists a folder in one pass, filters by name first and by kind after, then sorts the names and
 * joins them to the folder's path. A folder that can't be read to its end or has no frame files
 * gives an error and no paths.
 */
#include "project/FolderFrames.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/Utf8Path.h"
#include "project/NaturalOrder.h"

namespace quenfrel::project {

namespace {

namespace fs = std::filesystem;

bool HasExtension(const std::string& name, std::string_view extension) {
    // A name that is nothing but the extension is refused, and the subtraction below can't wrap
    // around.
    if (name.size() <= extension.size()) return false;
    const std::string_view tail = std::string_view(name).substr(name.size() - extension.size());
    return std::equal(tail.begin(), tail.end(), extension.begin(), [](char c, char lower) {
        // Folds only A to Z, so the extension passed in must be in lower case.
        return (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == lower;
    });
}

bool IsFrameFile(const std::string& name) {
    return HasExtension(name, ".bmp") || HasExtension(name, ".png");
}

}  // namespace

FolderFrames ListFolderFrames(const std::string& folder) {
    FolderFrames result;
    std::vector<std::string> names;
    std::error_code ec;
    const fs::path listed = base::PathFromUtf8(folder);
    fs::directory_iterator entry(listed, ec);
    // A failure to open or to advance sets ec and ends the loop; the names gathered so far are
    // then dropped.
    for (; !ec && entry != fs::directory_iterator(); entry.increment(ec)) {
        std::string name = base::Utf8FromPath(entry->path().filename());
        if (name.front() == '.' || !IsFrameFile(name)) continue;
        // A link that leads nowhere stays in, so that the build names it instead
        // of quietly leaving a frame out.
        std::error_code ignored;
        if (entry->is_directory(ignored)) continue;
        names.push_back(std::move(name));
    }
    if (ec) {
        result.error = folder + ": cannot read the folder: " + ec.message();
        return result;
    }
    if (names.empty()) {
        result.error = folder + ": the folder holds no .bmp or .png files";
        return result;
    }
    // The directory iterator promises no order, so the frames' order rests on this sort.
    std::sort(names.begin(), names.end(), NaturalLess);
    for (const std::string& name : names)
        result.paths.push_back(base::Utf8FromPath(listed / base::PathFromUtf8(name)));
    return result;
}

}  // namespace quenfrel::project
