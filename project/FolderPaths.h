// The frame files a manifest names, relative to its folder.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/Utf8Path.h"

namespace quenfrel::project {

class FolderPaths {
public:
    explicit FolderPaths(const std::filesystem::path& folder) : folder_(folder) {
        const std::string joined = base::Utf8FromPath(folder_ / "x");
        prefix_ = joined.substr(0, joined.size() - 1);
    }

    // The file `name` (UTF-8) in the folder. A plain relative name (ASCII,
    // without a root or a drive) joins the folder as "x" does, which spares
    // thousands of path conversions.
    std::string Join(std::string_view name) const {
        const bool plain = !name.empty() && name[0] != '/' && name[0] != '\\' &&
                           std::all_of(name.begin(), name.end(),
                                       [](char c) { return c >= ' ' && c < 127 && c != ':'; });
        if (plain) {
            std::string path;
            path.reserve(prefix_.size() + name.size());
            return path.append(prefix_).append(name);
        }
        return base::Utf8FromPath(folder_ / base::PathFromUtf8(name));
    }

private:
    const std::filesystem::path& folder_;
    std::string prefix_;  // what a plain name follows in the folder
};

}  // namespace quenfrel::project
