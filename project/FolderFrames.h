// The frames of a folder named as a frame argument: every ".bmp" and ".png" in it
// (the extension in any case), in natural name order. Hidden files (names starting
// with a dot) and subfolders are passed over; the folder is not searched
// further down.
#pragma once

#include <string>
#include <vector>

namespace quenfrel::project {

struct FolderFrames {
    std::vector<std::string> paths;  // the folder's path joined with each name
    std::string error;               // one sentence naming the folder; empty when fine
    bool ok() const { return error.empty(); }
};

FolderFrames ListFolderFrames(const std::string& folder);

}  // namespace quenfrel::project
