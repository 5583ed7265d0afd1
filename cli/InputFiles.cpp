/*
 * Finds problems with the input files before the build spends time on them. ProblemReadingFile
 * tests one path; FirstFrameFileProblem lists the frames of all animations in order and lets
 * several threads test them in blocks. The threads share a block counter and the lowest bad index
 * found so far, so the answer is the first problem in project order, whichever thread finishes
 * first.
 */
#include "cli/InputFiles.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <mutex>
#include <thread>

#include "cli/Platform.h"
#include "cli/Utf8Path.h"

namespace quenfrel::cli {

std::string ProblemReadingFile(const std::string& path, std::string_view kind) {
    const std::filesystem::path name = PathFromUtf8(path);
    std::error_code ec;
    const auto status = std::filesystem::status(name, ec);
    if (!std::filesystem::exists(status)) return "no such file";
    if (std::filesystem::is_directory(status)) return "is a folder, not " + std::string(kind);
    // Existing is not enough: only opening the file shows whether this process may read it.
    std::FILE* file = platform::OpenFile(name, "rb");
    if (!file) return std::string("cannot be read: ") + std::strerror(errno);
    std::fclose(file);
    return {};
}

std::string FirstFrameFileProblem(const std::vector<AnimationArgument>& animations, bool checkFiles,
                                  const std::string& output) {
    std::vector<const FrameArgument*> frames;
    for (const AnimationArgument& animation : animations)
        for (const FrameArgument& frame : animation.frames) frames.push_back(&frame);

    std::error_code ec;
    const std::filesystem::path outputPath = PathFromUtf8(output);
    // An output that does not exist yet can't be one of the frame files, so the comparison is
    // skipped.
    const bool compareOutput = !output.empty() && std::filesystem::exists(outputPath, ec);
    if (!checkFiles && !compareOutput) return {};
    const auto problemOf = [&](const FrameArgument& frame) -> std::string {
        if (checkFiles) {
            const std::string problem = ProblemReadingFile(frame.path, "a .bmp file");
            if (!problem.empty()) return frame.place + frame.path + ": " + problem;
        }
        std::error_code ignored;
        // Compares the files themselves, not their names, so another spelling of the path or a
        // link to the output is found too. An error here counts as not the same file.
        if (compareOutput &&
            std::filesystem::equivalent(outputPath, PathFromUtf8(frame.path), ignored))
            return "-o " + output + ": is also a frame file (" + frame.path + ")";
        return {};
    };

    // Threads take the frames in blocks, in order, and stop past the first problem found.
    constexpr std::size_t kBlock = 64;
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    std::atomic<std::size_t> nextBlock = 0;
    std::atomic<std::size_t> firstBad = kNone;
    std::mutex mutex;
    std::string firstProblem;
    std::exception_ptr failure;  // memory, a path the system can't take
    const auto checkBlocks = [&] {
        for (;;) {
            const std::size_t begin = nextBlock.fetch_add(kBlock);
            if (begin >= frames.size() || begin > firstBad) return;
            const std::size_t end = std::min(frames.size(), begin + kBlock);
            // Frames before firstBad are still tested after a problem turns up. If one thread
            // finds frame 70 bad while another is in block 0..63, the second goes on and may lower
            // firstBad to 10; block 128 is then not started.
            for (std::size_t i = begin; i < end && i < firstBad; ++i) {
                std::string problem = problemOf(*frames[i]);
                if (problem.empty()) continue;
                std::lock_guard lock(mutex);
                // Tested again under the lock, since another thread may have stored a lower index
                // meanwhile.
                if (i < firstBad) {
                    firstBad = i;
                    firstProblem = std::move(problem);
                }
                return;
            }
        }
    };
    const auto check = [&] {
        try {
            checkBlocks();
        } catch (...) {
            std::lock_guard lock(mutex);
            if (!failure) failure = std::current_exception();
            // Makes the other threads stop at their next test; the exception is rethrown in place
            // of any problem found.
            firstBad = 0;
        }
    };

    // The calling thread works too, hence the - 1. On 8 cores, 200 frames get 3 helpers, and fewer
    // than 64 get none.
    const std::size_t helpers = std::min<std::size_t>(
        std::clamp(std::thread::hardware_concurrency(), 1u, 8u) - 1, frames.size() / kBlock);
    {
        // Leaving this block joins the threads, so failure and firstProblem can be read below
        // without the lock.
        std::vector<std::jthread> threads;
        for (std::size_t t = 0; t < helpers; ++t) threads.emplace_back(check);
        check();
    }
    if (failure) std::rethrow_exception(failure);
    return firstProblem;
}

}  // namespace quenfrel::cli
