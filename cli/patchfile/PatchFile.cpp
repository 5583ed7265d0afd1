/*
 * Loads a patch file into memory and carries out the steps that the patch commands begin with.
 * LoadFile doesn't print; it returns either the bytes or a reason in error. StartPatchCommand adds
 * the command's prefix and the path to that reason, and turns each early end into an exit status.
 */
#include "cli/patchfile/PatchFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "build/Utf8Path.h"
#include "cli/Command.h"
#include "cli/system/Platform.h"

namespace quenfrel::cli {

LoadedFile LoadFile(const std::string& path) {
    LoadedFile loaded;
    const std::filesystem::path name = PathFromUtf8(path);
    std::error_code ec;
    const auto status = std::filesystem::status(name, ec);
    if (!std::filesystem::exists(status)) {
        loaded.error = "no such file";
        return loaded;
    }
    if (std::filesystem::is_directory(status)) {
        loaded.error = "is a folder, not a .uop file";
        return loaded;
    }
    // The owner closes the file on each return below.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(platform::OpenFile(name, "rb"),
                                                               &std::fclose);
    if (!file) {
        loaded.error = std::string("cannot be read: ") + std::strerror(errno);
        return loaded;
    }
    // Read in pieces rather than by a size asked beforehand, which a pipe or a
    // growing file would not tell truly.
    std::uint8_t chunk[1 << 16];
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
        loaded.bytes.insert(loaded.bytes.end(), chunk, chunk + got);
        // fread gives less than asked only at the end or on an error. A file of 70000 bytes comes
        // as 65536 and 4464; one of exactly 65536 needs a second read that gives 0.
        if (got < sizeof chunk) break;
    }
    // Tells an error from the end of the file. The bytes are dropped so that a part is not taken
    // for the whole.
    if (std::ferror(file.get())) {
        loaded.bytes.clear();
        loaded.error = std::string("cannot be read: ") + std::strerror(errno);
    }
    return loaded;
}

std::optional<int> StartPatchCommand(const PatchArguments& arguments, std::string_view command,
                                     const std::string& usage, LoadedFile& file, std::ostream& out,
                                     std::ostream& err) {
    // Help comes before the usage error, so it wins when both are set, and no file is opened for
    // it.
    if (arguments.help) {
        out << usage;
        return kExitOk;
    }
    const std::string prefix = CommandPrefix(command);
    if (!arguments.error.empty()) {
        err << prefix << arguments.error << "; run '" << kProgramName << " " << command
            << " --help' for usage\n";
        return kExitFailure;
    }
    file = LoadFile(arguments.path);
    if (!file.ok()) {
        err << prefix << arguments.path << ": " << file.error << '\n';
        return kExitFailure;
    }
    return std::nullopt;
}

}  // namespace quenfrel::cli
