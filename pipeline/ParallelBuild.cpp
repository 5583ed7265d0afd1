#include "pipeline/ParallelBuild.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <thread>

#include "patch/PatchFormat.h"

namespace quenfrel::pipeline {

std::optional<base::Problem> EntrySizeProblem(const std::string& place,
                                              std::span<const std::int32_t> frameSizes) {
    // The entry's length field counts what follows its header.
    std::int64_t body =
        static_cast<std::int64_t>(uop::kBodyFixedSize) + 4 * std::int64_t(frameSizes.size());
    for (std::int32_t size : frameSizes) body += size;
    if (body <= INT32_MAX) return std::nullopt;
    base::Problem problem(
        base::Problem::Step::kEncode, {},
        "its entry would take " +
            std::to_string(body + static_cast<std::int64_t>(uop::kEntryHeaderSize)) +
            " bytes, more than a patch entry holds (" + std::to_string(INT32_MAX) +
            " bytes after its header); split its frames into several animations");
    problem.place = place;
    return problem;
}

bool KeepFailure(BuiltAnimation& built, const std::string& place) {
    try {
        throw;
    } catch (const base::ProblemError& error) {
        built.error = error.problem();  // told alone, as when the file is read first
        return true;
    } catch (const std::bad_alloc&) {
        built.error =
            base::Problem(base::Problem::Step::kEncode, {},
                          "not enough memory to hold its frames' runs until its entry is written");
        built.error->place = place;
        return true;
    } catch (...) {
        built.failure = std::current_exception();
        return false;
    }
}

std::string PaletteFullWarning(const std::string& prefix, const std::string& place,
                               std::size_t lost) {
    return prefix + place + ": more colours than the palette's 256; " + std::to_string(lost) +
           (lost == 1 ? " pixel was" : " pixels were") +
           " written with the palette's first colour (--quantize fits the colours into the "
           "palette)\n";
}

unsigned DefaultBuildThreads() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

}  // namespace quenfrel::pipeline
