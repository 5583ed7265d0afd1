#include "base/RegisteredNames.h"
#include "base/SystemFiles.h"

namespace quenfrel::base::interrupts {

namespace {

// The names are the c_str() of paths their owners keep alive while registered.
RegisteredNames<64> gFiles;
RegisteredNames<4> gFolders;

}  // namespace

RegisteredNames<64>& TemporaryFiles() {
    return gFiles;
}

RegisteredNames<4>& TemporaryFolders() {
    return gFolders;
}

void RegisterFile(const std::filesystem::path& path) {
    gFiles.Add(path);
}

void ForgetFile(const std::filesystem::path& path) {
    gFiles.Remove(path);
}

void RegisterFolder(const std::filesystem::path& path) {
    gFolders.Add(path);
}

void ForgetFolder(const std::filesystem::path& path) {
    gFolders.Remove(path);
}

}  // namespace quenfrel::base::interrupts
