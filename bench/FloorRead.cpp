// The floor under a build: reads every file of a list on N threads, each file
// whole into its thread's one buffer, reused from file to file, and does
// nothing with the bytes. No build of the same files can take less.
//
//   quenfrel_floor_read THREADS LIST     (LIST: one file a line)
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Reads the file into `buffer`, grown only when a file is larger than any
// before; false when it can't be read.
bool ReadWhole(const std::string& path, std::vector<char>& buffer, std::uint64_t& bytes) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::size_t filled = 0;
    for (;;) {
        if (buffer.size() - filled < 65536) buffer.resize(buffer.size() * 2 + 65536);
        const ssize_t got = read(fd, buffer.data() + filled, buffer.size() - filled);
        if (got < 0) {
            close(fd);
            return false;
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    close(fd);
    bytes += filled;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::atoi(argv[1]) < 1) {
        std::fprintf(stderr, "usage: %s THREADS LIST\n", argv[0]);
        return 2;
    }
    const int threads = std::atoi(argv[1]);
    std::vector<std::string> files;
    std::ifstream list(argv[2]);
    for (std::string line; std::getline(list, line);)
        if (!line.empty()) files.push_back(line);

    std::atomic<std::size_t> next = 0;
    std::atomic<std::uint64_t> total = 0;
    std::atomic<bool> failed = false;
    std::vector<std::thread> readers;
    for (int t = 0; t < threads; ++t) {
        readers.emplace_back([&] {
            std::vector<char> buffer;
            std::uint64_t bytes = 0;
            for (std::size_t i; (i = next++) < files.size();) {
                if (!ReadWhole(files[i], buffer, bytes)) {
                    std::fprintf(stderr, "%s: cannot be read\n", files[i].c_str());
                    failed = true;
                }
            }
            total += bytes;
        });
    }
    for (std::thread& reader : readers) reader.join();
    std::printf("%zu files, %llu bytes\n", files.size(),
                static_cast<unsigned long long>(total.load()));
    return failed ? 1 : 0;
}
