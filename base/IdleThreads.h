// Where up to 64 threads of a pool sleep while there is nothing for them, each
// on a place of its own, so that waking one costs one uncontended lock and one
// wake-up. They all wait for the same change (work to take): any one of them
// woken will do. A thread
// marks itself idle in one atomic word, looks again, and sleeps; a waker takes
// an idle thread's mark from that word by an atomic step, and wakes that one.
// A change made before Wake is either seen by the sleeper's last look or
// followed by its wake-up, since the mark is set before that look and read
// after the change.
#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace quenfrel {

class IdleThreads {
public:
    static constexpr std::size_t kMost = 64;

    // Places for `threads`, 64 at most.
    explicit IdleThreads(std::size_t threads)
        : placeCount_(std::min(threads, kMost)), places_(std::make_unique<Place[]>(placeCount_)) {}

    // Thread `index` sleeps, unless `canGoOn()` holds once it is marked idle.
    template <typename CanGoOn>
    void Sleep(std::size_t index, CanGoOn canGoOn) {
        const std::uint64_t mark = std::uint64_t{1} << index;
        idle_.fetch_or(mark);
        if (canGoOn() && (idle_.fetch_and(~mark) & mark) != 0) return;  // nobody took its mark
        Place& place = places_[index];
        std::unique_lock lock(place.mutex);
        place.woken.wait(lock, [&] { return place.wake; });
        place.wake = false;
    }

    // After a change an idle thread may wait for: wakes up to `count` of them.
    void Wake(std::size_t count) {
        for (; count > 0; --count) {
            std::uint64_t idle = idle_.load();
            std::uint64_t mark = 0;
            do {
                if (idle == 0) return;
                mark = idle & (~idle + 1);  // the lowest
            } while (!idle_.compare_exchange_weak(idle, idle & ~mark));
            Place& place = places_[static_cast<std::size_t>(std::countr_zero(mark))];
            {
                const std::lock_guard lock(place.mutex);
                place.wake = true;
            }
            place.woken.notify_one();
        }
    }
    void WakeAll() { Wake(kMost); }

    std::size_t Places() const { return placeCount_; }

private:
    struct alignas(64) Place {
        std::mutex mutex;
        std::condition_variable woken;
        bool wake = false;
    };
    std::atomic<std::uint64_t> idle_{0};
    std::size_t placeCount_;
    std::unique_ptr<Place[]> places_;
};

}  // namespace quenfrel
