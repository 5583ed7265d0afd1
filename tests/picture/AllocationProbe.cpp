/*
 * Replaces the program's global new and delete to watch allocation sizes. A probe clears the
 * shared maximum before it switches recording on, and its end switches recording off, so probes
 * must not overlap.
 */
#include "tests/picture/AllocationProbe.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> gProbing{false};
std::atomic<std::size_t> gLargest{0};

void* Allocate(std::size_t size) {
    if (gProbing) {
        std::size_t seen = gLargest;
        // A failed exchange reloads seen, so the loop ends once this size is stored or another
        // thread has stored one at least as large.
        while (size > seen && !gLargest.compare_exchange_weak(seen, size)) {
        }
    }
    // malloc(0) may return null, which would look like a failure.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
}  // namespace

// The test program's allocations all pass here (the aligned forms are not used).
void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace quenfrel::test {

AllocationProbe::AllocationProbe() {
    gLargest = 0;
    gProbing = true;
}
AllocationProbe::~AllocationProbe() {
    gProbing = false;
}
std::size_t AllocationProbe::Largest() const {
    return gLargest;
}

}  // namespace quenfrel::test
