// A named pipe fed by a thread of its own, for the commands that read patches
// from pipes. Linux only.
#pragma once

#ifndef _WIN32
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quenfrel::test {

// A named pipe fed by a thread of its own: `bytes`, then, unless `close`, held
// open until the reader is done, as a slow or endless writer would.
class PipeFeeder {
public:
    PipeFeeder(const std::string& path, std::vector<std::uint8_t> bytes, bool close) : path_(path) {
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        thread_ = std::thread([this, bytes = std::move(bytes), close] {
            const int fd = ::open(path_.c_str(), O_WRONLY);
            for (std::size_t at = 0; fd >= 0 && at < bytes.size();) {
                const ssize_t put = ::write(fd, bytes.data() + at, bytes.size() - at);
                if (put <= 0) break;
                at += static_cast<std::size_t>(put);
            }
            if (!close) {
                std::unique_lock lock(mutex_);
                done_.wait(lock, [&] { return readerDone_; });
            }
            closedBeforeReaderDone_ = !ReaderDone();
            ::close(fd);
        });
    }
    // Once the reader has returned; true when the pipe was still open then.
    bool HeldOpenUntilReaderDone() {
        {
            std::lock_guard lock(mutex_);
            readerDone_ = true;
        }
        done_.notify_all();
        thread_.join();
        return !closedBeforeReaderDone_;
    }

private:
    bool ReaderDone() {
        std::lock_guard lock(mutex_);
        return readerDone_;
    }

    std::string path_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool readerDone_ = false;
    bool closedBeforeReaderDone_ = false;
};
}  // namespace quenfrel::test
#endif
