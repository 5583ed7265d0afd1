// The floor under writing a patch: as many bytes as the file SIZE_OF holds,
// written in 1 MB writes to a new file beside TARGET, flushed to the disk and
// renamed over TARGET, as a build replaces its patch. Nothing is encoded; no
// build of a patch that size can write it in less.
//
//   quenfrel_floor_write SIZE_OF TARGET
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SIZE_OF TARGET\n", argv[0]);
        return 2;
    }
    struct stat status {};
    if (stat(argv[1], &status) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    const std::string target = argv[2];
    const std::string temporary = target + ".floor-write.tmp";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(temporary.c_str());
        return 1;
    }
    std::vector<char> block(std::size_t{1} << 20, 'q');
    auto left = static_cast<std::uint64_t>(status.st_size);
    while (left > 0) {
        const std::size_t count =
            left < block.size() ? static_cast<std::size_t>(left) : block.size();
        const ssize_t done = write(fd, block.data(), count);
        if (done <= 0) {
            std::perror(temporary.c_str());
            return 1;
        }
        left -= static_cast<std::uint64_t>(done);
    }
    if (fsync(fd) != 0 || close(fd) != 0 || rename(temporary.c_str(), target.c_str()) != 0) {
        std::perror(target.c_str());
        return 1;
    }
    return 0;
}
